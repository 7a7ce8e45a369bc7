# For builds that link SDL statically (the page, Windows), where the record's shim cannot be
# preloaded: SHIM_RENAMES renames the program's own calls of the functions the shim takes over
# to shimmed_<name> when it is compiled, so that SDL's calls inside the library stay its own.
set(shim "${PROJECT_SOURCE_DIR}/tests/shim/shim.cpp")
file(STRINGS "${shim}" SHIM_RENAMES REGEX "SHIMMED\\(SDL_[A-Za-z]+\\)\\(")
string(REGEX MATCHALL "SHIMMED\\(SDL_[A-Za-z]+\\)" SHIM_RENAMES "${SHIM_RENAMES}")
list(TRANSFORM SHIM_RENAMES REPLACE "SHIMMED\\((SDL_[A-Za-z]+)\\)" "\\1=shimmed_\\1")
