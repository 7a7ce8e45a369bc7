# Sourced by the build scripts: fetches the upstream source of a library from Debian's own source
# package, so that what is built for another platform is the code Debian ships.
#
# debsource PACKAGE VERSION FOLDER: unpacks PACKAGE's original tarball (.tar.gz or .tar.xz), which
# must be of VERSION, into FOLDER/src (it then holds, for example, FOLDER/src/SDL2-2.26.5).
#
# The source comes through a private apt state with a deb-src line for the suite the machine
# already uses, so the machine's own apt configuration is left alone.
debsource() {
    local package="$1" version="$2" state="$3/apt" uri suite
    mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/parts" "$3/src"
    # --no-release-info: from the configuration alone, also before the first apt-get update.
    read -r uri suite < <(apt-get indextargets --no-release-info \
        --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' 'Component: main' | head -n1)
    [ -n "$uri" ] || { echo "no Debian source with a main component is configured" >&2; exit 1; }
    echo "deb-src $uri $suite main" >"$state/sources.list"
    local apt=(apt-get -qq -o "Dir::Etc::SourceList=$state/sources.list"
               -o "Dir::Etc::SourceParts=$state/parts" -o "Dir::State::Lists=$state/lists"
               -o "Dir::Cache=$state/cache" -o APT::Sandbox::User="$(id -un)")
    "${apt[@]}" update
    (cd "$3/src" && "${apt[@]}" source --download-only "$package")
    local tarball=("$3/src/${package}_$version"*.orig.tar.[gx]z)
    [ -f "${tarball[0]}" ] ||
        { echo "Debian's source of $package is not version $version" >&2; exit 1; }
    tar -xf "${tarball[0]}" -C "$3/src"
}

# sourcefolder PACKAGE VERSION CACHE FILE: the upstream source of PACKAGE kept as
# CACHE/PACKAGE-VERSION, fetched once (FILE, a file in it, says it is whole); prints the folder.
sourcefolder() {
    local package="$1" version="$2" cache="$3" work="$3/$1-work"
    local folder="$cache/$package-$version"
    if [ ! -f "$folder/$4" ]; then
        rm -rf "$work" "$folder"
        debsource "$package" "$version" "$work" >&2
        mv "$work/src/$package-$version" "$folder"
        rm -rf "$work"
    fi
    echo "$folder"
}

# kissfft, the lip-sync's FFT, for a build without Debian's library (the page, Windows): only
# its source is kept, which the program's build compiles in.
kissfftsource() {
    sourcefolder kissfft 131.1.0 "$1" kiss_fftr.c
}

# Dear ImGui for the settings window where libimgui-dev is not (the page, Windows), the version
# Debian's is: only its source is kept, which the program's build compiles in.
imguisource() {
    sourcefolder imgui 1.86 "$1" backends/imgui_impl_sdlrenderer.cpp
}
