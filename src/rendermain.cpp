// figure-render: the figure speaking its clip, drawn into a video file. The window program hands
// `figure --render` to it; it links FFmpeg's libraries, so it is distributed under the GNU GPL.
#include "mic.h"
#include "options.h"
#include "render.h"

#include <cstdio>

int main(int argc, char *argv[]) {
    renderprogram = true;
    int status = parseoptions(argc, argv, stdout, stderr);
    if (status >= 0) return status;
    if (options.listdevices) return listdevices(stdout);
    return render(); // no window, no devices
}
