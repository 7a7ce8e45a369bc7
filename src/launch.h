// Handing a render over to figure-render, the program that links the video encoders.
#pragma once

#include <string>

// The figure-render beside the program whose folder is `basepath` (ending in a separator, as
// SDL_GetBasePath gives it): in that folder (the build tree, an installed bin/), else in
// ../libexec/ or ../libexec/figure/; empty when there is none.
std::string findrenderer(const char *basepath);
// Runs figure-render in this process's place with the same arguments, so its status is the
// program's. Returns only when it cannot: 2, after a line saying what to install, when there is
// none; 1 when it is there but cannot be started.
int startrender(char *argv[]);
