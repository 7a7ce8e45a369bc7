// Handing a render over to figure-render, the program that links the video encoders: the window
// program loads none of FFmpeg's libraries, which would cost every start their loading.
#include "launch.h"

#include "fail.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

static const char RENDERER[] = "figure-render";

std::string findrenderer(const char *basepath) {
    if (!basepath) return "";
    for (const char *folder : {"", "../libexec/", "../libexec/figure/"}) {
        std::string path = std::string(basepath) + folder + RENDERER;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

int startrender(char *argv[]) {
    char *basepath = SDL_GetBasePath();
    std::string path = findrenderer(basepath);
    SDL_free(basepath);
    if (path.empty()) {
        fprintf(stderr, "figure: --render needs %s, which is not installed beside figure: install "
                        "the figure-render package (or build with FFmpeg's libraries)\n",
                RENDERER);
        return 2;
    }
    fflush(stdout);
    argv[0] = &path[0];
    execv(path.c_str(), argv);
    fprintf(stderr, "figure: cannot start %s: %s\n", quote(path.c_str()).c_str(), strerror(errno));
    return 1;
}
