// Preloaded into the real program by the microphone test, to see every frame it draws and when
// the sound it draws reached the capture device. It writes to the file named by MICSHIM_LOG,
// with times in seconds on CLOCK_MONOTONIC (Python's time.monotonic):
//   in T BYTES            SDL's capture queue has received BYTES in all by time T
//   frame T HEIGHT BYTES RGB  a frame presented at T, its mouth HEIGHT pixels tall (rows holding
//                         a black run 40 wide), after the program had taken BYTES from the queue;
//                         RGB is the pixel at (2, 2), the background, in hexadecimal; with
//                         MICSHIM_MARK=GGBB (hexadecimal) a sixth field, the red of the pixels
//                         whose green and blue are those, the most of them (-1: none), which
//                         tells which of the test's own mouth images is drawn
// The program reaches the wrapped functions through its PLT; each forwards to SDL's own.
#include <SDL.h>

#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

const int W = 1280, H = 720;

struct Shim {
    FILE *log = nullptr;
    std::mutex lock; // the taken count and the queue size are read together
    Uint64 taken = 0;
    std::atomic<SDL_AudioDeviceID> device{0};
    Uint32 pixels[W * H];
};

Shim &shim() {
    static Shim *s = [] {
        Shim *s = new Shim;
        const char *path = getenv("MICSHIM_LOG");
        s->log = path ? fopen(path, "w") : stderr;
        if (!s->log) s->log = stderr;
        setvbuf(s->log, nullptr, _IOLBF, 0);
        return s;
    }();
    return *s;
}

double now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

template <typename F> F real(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Watches the capture queue grow, every half millisecond, for as long as the program runs.
void watchqueue() {
    Shim &s = shim();
    Uint64 last = 0;
    for (;;) {
        Uint64 total;
        {
            std::lock_guard<std::mutex> hold(s.lock);
            total = s.taken + SDL_GetQueuedAudioSize(s.device);
        }
        if (total > last) {
            fprintf(s.log, "in %.6f %llu\n", now(), (unsigned long long)total);
            last = total;
        }
        struct timespec half = {0, 500000};
        nanosleep(&half, nullptr);
    }
}

int mouthheight(const Uint32 *p) {
    int rows = 0;
    for (int y = 0; y < H; y++) {
        int run = 0;
        for (int x = 0; x < W; x++) {
            run = (p[y * W + x] & 0xFFFFFF) == 0 ? run + 1 : 0;
            if (run == 40 && (x + 1 == W || (p[y * W + x + 1] & 0xFFFFFF) != 0)) {
                rows++;
                break;
            }
        }
    }
    return rows;
}

// The red most pixels of green and blue `mark` have, or -1.
int markred(const Uint32 *p, unsigned mark) {
    int count[256] = {};
    for (int i = 0; i < W * H; i++)
        if ((p[i] & 0xFFFF) == mark) count[(p[i] >> 16) & 0xFF]++;
    int best = -1;
    for (int r = 0; r < 256; r++)
        if (count[r] && (best < 0 || count[r] > count[best])) best = r;
    return best;
}

} // namespace

extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char *name, int iscapture,
                                                 const SDL_AudioSpec *desired,
                                                 SDL_AudioSpec *obtained, int changes) {
    static auto open = real<decltype(&SDL_OpenAudioDevice)>("SDL_OpenAudioDevice");
    SDL_AudioDeviceID id = open(name, iscapture, desired, obtained, changes);
    if (iscapture && id && !shim().device) {
        shim().device = id;
        std::thread(watchqueue).detach();
    }
    return id;
}

extern "C" Uint32 SDL_DequeueAudio(SDL_AudioDeviceID dev, void *data, Uint32 len) {
    static auto dequeue = real<decltype(&SDL_DequeueAudio)>("SDL_DequeueAudio");
    Shim &s = shim();
    std::lock_guard<std::mutex> hold(s.lock);
    Uint32 got = dequeue(dev, data, len);
    if (dev == s.device) s.taken += got;
    return got;
}

extern "C" void SDL_RenderPresent(SDL_Renderer *renderer) {
    static auto present = real<decltype(&SDL_RenderPresent)>("SDL_RenderPresent");
    Shim &s = shim();
    double t = now();
    Uint64 taken;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        taken = s.taken;
    }
    static const char *mark = getenv("MICSHIM_MARK");
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, s.pixels, W * 4) == 0) {
        // One write a line: the queue's watcher writes to the same log.
        char red[16] = "";
        if (mark)
            snprintf(red, sizeof red, " %d", markred(s.pixels, (unsigned)strtoul(mark, nullptr, 16)));
        fprintf(s.log, "frame %.6f %d %llu %06x%s\n", t, mouthheight(s.pixels),
                (unsigned long long)taken, (unsigned)(s.pixels[2 * W + 2] & 0xFFFFFF), red);
    } else
        fprintf(s.log, "error %s\n", SDL_GetError());
    present(renderer);
}
