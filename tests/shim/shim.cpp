// Preloaded into the real program by the record and soak runs. It takes over the program's clock:
// SDL_Delay does not sleep but moves a fake millisecond clock on and queues the next frame's
// input, so hundreds of thousands of frames run in minutes and every run is the same. It also
// sees every SDL call the program makes that shows on screen or in the speaker, and can write
// them down (the record) or check the program's promises about them frame by frame (the soak).
// The program reaches SDL through its PLT, so only its own calls land here; SDL's calls inside
// the library go straight to their implementations, and every function here passes the call on.
//
// Environment:
//   SHIM_FRAMES   frames the program runs before it is asked to quit (default 5000, at least 2)
//   SHIM_SCRIPT   input script: lines "<frame> motion X Y", "<frame> down|up BUTTON X Y",
//                 "<frame> key NAME", "<frame> long MS" (the frame lasts MS longer); the events
//                 of a frame are in the queue when that frame starts. Without it, input is random.
//   SHIM_SEED     seed of the random input (default 1)
//   SHIM_RECORD   file that receives one line per observable call
//   SHIM_CHECK    if set, the promises of every frame are checked; a broken one ends the process
//                 with status 70 and a line on stderr
//   SHIM_CLIPBYTES  with SHIM_CHECK: the clip's length in bytes, as the file holds it
//   SHIM_SYMBOLS  "window=OFFSET,points=OFFSET": where the program's `window` record and reaching
//                 chain lie relative to its load address (from nm), for the checks and the aim
//   SHIM_LOG      file that receives notable events: wrap, jump, shoulder, heap, rss, quit
//   SHIM_JUMPAT   frame that is made 100 s long (random input only)
//   SHIM_HOLDAT   frame whose sleep never ends: the window keeps that frame, drawn and presented,
//                 for a screenshot until the process is ended
//   SHIM_DRAWEVERY  pass the sprite copies of only every Nth frame on to the renderer (default 1):
//                 turning eight sprites in software is most of a frame's time, and a long soak
//                 is about the program, not about SDL's rasteriser
#include <SDL.h>

#ifndef _WIN32
#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app.h"

namespace {

// Just below the 32-bit wrap: the program's playback clock crosses it after about 130 frames.
const Uint32 CLOCKSTART = 0xFFFFF000u;
// The heap in use is sampled on every frame of two windows: one after start-up and the first few
// hundred frames of input, and one at the end. The libraries free and re-allocate buffers of
// 64 KiB now and then for a few dozen frames, so a single sample could fall into such a dip.
const long FIRSTSAMPLE = 500;
const long SAMPLES = 100;

struct Scripted {
    long frame;
    std::string what;
    int a, b, c;
};

struct Shim {
    Uint32 clock = CLOCKSTART;
    long frame = 0; // frames finished: SDL_Delay calls so far
    long frames = 5000;
    long jumpat = -1;
    long holdat = -1;
    long drawevery = 1;
    uint64_t rng = 1;
    FILE *log = stderr;
    FILE *record = nullptr;
    bool check = false;
    long clipbytes = -1;
    ProgramWindow *window = nullptr;
    int (*points)[2] = nullptr;
    std::vector<Scripted> script;
    bool scripted = false;
    bool wrapped = false;
    bool aimed = false;
    bool started = false; // the loop's start time has been taken
    bool headed = false;  // the current frame's header is written
    long presents = 0;
    int queues = 0;
    long queued = 0;
    int lastposition = 0;
    std::map<SDL_Texture *, int> textures;
    // The clip moved behind a guard page, and where the program's own buffer was.
    Uint8 *guarded = nullptr;
    Uint8 *original = nullptr;
    void *mapping = nullptr;
    size_t mapped = 0;
};

#if defined(__EMSCRIPTEN__) || defined(_WIN32)
// The browser's and Windows' record builds (web/CMakeLists.txt, windows/windows.cmake) rename the
// program's own calls of these functions to shimmed_<name> when they compile the program, and
// link SDL statically: the real function is SDL's, called by its name.
#define SHIMMED(name) shimmed_##name
#define REAL(name) name
#else
#define SHIMMED(name) name
#define REAL(name) real<decltype(&name)>(#name)

// The library's own function of that name, looked up once per name (names are literals).
template <typename F> F real(const char *name) {
    static std::map<const char *, void *> found;
    void *&f = found[name];
    if (!f) f = dlsym(RTLD_NEXT, name);
    if (!f) {
        fprintf(stderr, "shim: no %s to pass on to\n", name);
        abort();
    }
    return reinterpret_cast<F>(f);
}
#endif

uintptr_t loadbias() {
#if defined(__EMSCRIPTEN__) || defined(_WIN32)
    return 0; // the browser build's addresses are where nm puts them; Windows runs no soak
#else
    // The first object dl_iterate_phdr reports is the executable itself.
    uintptr_t bias = 0;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            *static_cast<uintptr_t *>(data) = info->dlpi_addr;
            return 1;
        },
        &bias);
    return bias;
#endif
}

void readsymbols(Shim &s, const char *list) {
    uintptr_t bias = loadbias();
    std::string text = list;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(at, end - at);
        size_t eq = item.find('=');
        if (eq != std::string::npos) {
            uintptr_t address = bias + strtoull(item.c_str() + eq + 1, nullptr, 0);
            std::string name = item.substr(0, eq);
            if (name == "window") s.window = reinterpret_cast<ProgramWindow *>(address);
            if (name == "points") s.points = reinterpret_cast<int(*)[2]>(address);
        }
        at = end + 1;
    }
}

void readscript(Shim &s, const char *path) {
    FILE *f = fopen(path, "r");
    if (!f) {
        fprintf(stderr, "shim: cannot read the script %s\n", path);
        exit(71);
    }
    char line[256];
    while (fgets(line, sizeof line, f)) {
        Scripted e{};
        char what[32];
        int n = sscanf(line, "%ld %31s %d %d %d", &e.frame, what, &e.a, &e.b, &e.c);
        if (n < 2 || line[0] == '#') continue;
        e.what = what;
        if (e.what == "key") { // the name follows instead of numbers
            char name[32];
            sscanf(line, "%*d %*s %31s", name);
            e.what = std::string("key ") + name;
        }
        s.script.push_back(e);
    }
    fclose(f);
    s.scripted = true;
}

Shim &shim() {
    static Shim s = [] {
        Shim s;
        if (const char *v = getenv("SHIM_FRAMES")) s.frames = strtol(v, nullptr, 10);
        if (s.frames < 2) s.frames = 2;
        if (const char *v = getenv("SHIM_JUMPAT")) s.jumpat = strtol(v, nullptr, 10);
        if (const char *v = getenv("SHIM_HOLDAT")) s.holdat = strtol(v, nullptr, 10);
        if (const char *v = getenv("SHIM_DRAWEVERY")) s.drawevery = strtol(v, nullptr, 10);
        if (s.drawevery < 1) s.drawevery = 1;
        if (const char *v = getenv("SHIM_SEED")) s.rng = strtoull(v, nullptr, 10);
        if (const char *v = getenv("SHIM_LOG"))
            if (FILE *f = fopen(v, "w")) s.log = f;
        if (const char *v = getenv("SHIM_RECORD")) s.record = fopen(v, "w");
        if (const char *v = getenv("SHIM_CHECK")) s.check = *v != 0;
        if (const char *v = getenv("SHIM_CLIPBYTES")) s.clipbytes = strtol(v, nullptr, 10);
        if (const char *v = getenv("SHIM_SYMBOLS")) readsymbols(s, v);
        if (const char *v = getenv("SHIM_SCRIPT")) readscript(s, v);
        setvbuf(s.log, nullptr, _IOLBF, 0);
        fprintf(s.log, "start %u %ld\n", (unsigned)s.clock, s.frames);
        return s;
    }();
    return s;
}

void broken(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A broken promise: say which and in which frame, and end the run at once.
void broken(const char *format, ...) {
    Shim &s = shim();
    fprintf(stderr, "shim: frame %ld: ", s.frame + 1);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    fflush(nullptr);
    _exit(70);
}

void note(const char *format, ...) __attribute__((format(printf, 1, 2)));

void note(const char *format, ...) {
    Shim &s = shim();
    if (!s.record) return;
    va_list args;
    va_start(args, format);
    vfprintf(s.record, format, args);
    va_end(args);
    fputc('\n', s.record);
}

// The header of the frame being drawn, before its first drawing call.
void frameheader() {
    Shim &s = shim();
    if (s.headed || !s.started) return;
    s.headed = true;
    note("frame %ld", s.frame + 1);
}

// splitmix64: the program's own rand() sequence (its Space kick) must stay untouched.
uint64_t next(Shim &s) {
    uint64_t z = (s.rng += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int between(Shim &s, int lo, int hi) {
    return lo + (int)(next(s) % (uint64_t)(hi - lo + 1));
}

void push(SDL_Event &event) {
    if (SDL_PushEvent(&event) < 0) {
        fprintf(stderr, "shim: SDL_PushEvent failed: %s\n", SDL_GetError());
        abort();
    }
}

void pushkey(SDL_Scancode code, bool down, bool repeat) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = SDL_GetKeyFromScancode(code);
    push(event);
}

void pushbutton(int button, bool down, int x, int y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.button = (Uint8)button;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    push(event);
}

void pushmotion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    push(event);
}

void randomkey(Shim &s) {
    // The digits switch the expressions (3: one the soak's figure does not have).
    static const SDL_Scancode keys[] = {SDL_SCANCODE_F, SDL_SCANCODE_N, SDL_SCANCODE_M,
                                        SDL_SCANCODE_SPACE, SDL_SCANCODE_A, SDL_SCANCODE_1,
                                        SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_0};
    int roll = between(s, 0, 9);
    bool down = roll < 6;
    pushkey(keys[between(s, 0, 8)], down, down && roll >= 3); // a held key's auto-repeat
}

void randommotion(Shim &s) {
    int roll = between(s, 0, 9);
    if (roll < 4) { // inside the window
        int x = between(s, 0, 1279);
        pushmotion(x, between(s, 0, 719));
    } else if (roll < 7) { // anywhere, mostly far outside it
        int x = between(s, -100000, 100000);
        pushmotion(x, between(s, -100000, 100000));
    } else if (s.points) {
        // On the shoulder the chain was rooted at in the frame just drawn, so that a solve
        // starts with the hand on the shoulder.
        int x = s.points[2][0], y = 720 - s.points[2][1];
        if (!s.aimed) fprintf(s.log, "shoulder %ld %d %d\n", s.frame, x, y);
        s.aimed = true;
        pushmotion(x, y);
    } else {
        pushmotion(640, 400);
    }
}

void randominput(Shim &s) {
    for (int n = between(s, 0, 4); n > 0; n--) {
        int kind = between(s, 0, 9);
        if (kind < 3) {
            randomkey(s);
        } else if (kind < 6) {
            bool down = between(s, 0, 1);
            int button = between(s, 1, 5);
            int x = between(s, 0, 1279);
            pushbutton(button, down, x, between(s, 0, 719));
        } else {
            randommotion(s);
        }
    }
}

SDL_Scancode scancode(const std::string &name) {
    SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
    if (code == SDL_SCANCODE_UNKNOWN) {
        fprintf(stderr, "shim: unknown key %s in the script\n", name.c_str());
        exit(71);
    }
    return code;
}

// Queues the scripted events of the given frame.
void scriptedinput(Shim &s, long frame) {
    for (const Scripted &e : s.script) {
        if (e.frame != frame) continue;
        if (e.what == "motion") {
            pushmotion(e.a, e.b);
        } else if (e.what == "down" || e.what == "up") {
            pushbutton(e.a, e.what == "down", e.b, e.c);
        } else if (e.what.compare(0, 4, "key ") == 0) {
            SDL_Scancode code = scancode(e.what.substr(4));
            pushkey(code, true, false);
            pushkey(code, false, false);
        }
    }
}

// The milliseconds the given frame's sleep lasts beyond what the program asked for.
Uint32 scriptedextra(Shim &s, long frame) {
    Uint32 extra = 0;
    for (const Scripted &e : s.script)
        if (e.frame == frame && e.what == "long") extra += (Uint32)e.a;
    return extra;
}

// The soak's samples: on Linux and in the browser; the Windows build runs only the records.
void sampleheap(Shim &s) {
#if defined(_WIN32)
    (void)s;
#elif defined(__EMSCRIPTEN__)
    struct mallinfo m = mallinfo(); // the browser's C library has no mallinfo2
    fprintf(s.log, "heap %ld %zu\n", s.frame, (size_t)m.uordblks);
#else
    struct mallinfo2 m = mallinfo2();
    fprintf(s.log, "heap %ld %zu\n", s.frame, m.uordblks);
#endif
}

void samplerss(Shim &s) {
#ifdef _WIN32
    (void)s;
#else
    long pages = 0, resident = 0;
    if (FILE *f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
        fclose(f);
    }
    fprintf(s.log, "rss %ld %ld\n", s.frame, resident * sysconf(_SC_PAGESIZE));
#endif
}

// Moves the program's clip to the end of a mapping followed by a page that cannot be read, so a
// read past the clip's last byte ends the run at once, in any build.
void guardclip(Shim &s) {
#ifndef _WIN32
    ProgramWindow &w = *s.window;
    if (!w.audio || w.audiolength <= 0) return;
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    size_t length = (size_t)w.audiolength;
    size_t pages = (length + page - 1) / page;
    s.mapped = (pages + 1) * page;
    void *m = mmap(nullptr, s.mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) {
        perror("shim: mmap");
        abort();
    }
    Uint8 *base = static_cast<Uint8 *>(m);
    mprotect(base + pages * page, page, PROT_NONE);
    s.mapping = m;
    s.guarded = base + pages * page - length;
    memcpy(s.guarded, w.audio, length);
    s.original = w.audio;
    w.audio = s.guarded;
#else
    (void)s;
#endif
}

// The clip pointer handed to a release call: the program's own buffer again if it was moved.
void *unguard(Shim &s, void *p) {
    if (!s.guarded || p != s.guarded) return p;
#ifndef _WIN32
    munmap(s.mapping, s.mapped);
#endif
    s.guarded = nullptr;
    return s.original;
}

// The start of the loop: the program takes its start time right after queueing the clip.
void loopstarts(Shim &s) {
    s.started = true;
    if (s.check) {
        if (s.queues != 1) broken("the clip was queued %d times before the loop", s.queues);
        if (s.clipbytes >= 0 && s.queued != s.clipbytes)
            broken("%ld bytes queued, the clip has %ld", s.queued, s.clipbytes);
        if (s.window) guardclip(s);
    }
    if (s.scripted) scriptedinput(s, 1);
}

// Checks of one frame, made at its sleep: after drawing, before the clock step.
void checkframe(Shim &s, Uint32 ms) {
    if (ms != 32) broken("SDL_Delay(%u), not 32", (unsigned)ms);
    if (s.presents != s.frame + 1)
        broken("%ld frames presented by the sleep of frame %ld", s.presents, s.frame + 1);
    if (!s.window) return;
    int position = s.window->audiocurrentpoint;
    if (s.frame == 0 && position != 500) broken("position %d during the first frame", position);
    // The first clock step may take the position back from 500; none after it may.
    if (s.frame >= 2 && position < s.lastposition)
        broken("position went back from %d to %d", s.lastposition, position);
    s.lastposition = position;
}

} // namespace

extern "C" {

Uint32 SHIMMED(SDL_GetTicks)(void) {
    Shim &s = shim();
    if (!s.started) loopstarts(s);
    note("ticks %u", (unsigned)s.clock);
    return s.clock;
}

void SHIMMED(SDL_Delay)(Uint32 ms) {
    Shim &s = shim();
    note("delay %u", (unsigned)ms);
    if (s.check) checkframe(s, ms);
    s.frame++;
    s.headed = false;
    if (s.frame == s.holdat) {
        fprintf(s.log, "hold %ld\n", s.frame);
        if (s.record) fflush(s.record);
        for (;;) REAL(SDL_Delay)(1000);
    }
    Uint32 before = s.clock;
    s.clock += ms;
    Uint32 extra = 0;
    if (s.scripted) {
        extra = scriptedextra(s, s.frame);
        scriptedinput(s, s.frame + 1);
    } else {
        bool jump = next(s) % 400 == 0; // a long frame: the window was dragged, the machine slept
        if (jump || s.frame == s.jumpat) extra = jump ? (Uint32)between(s, 1000, 120000) : 100000;
    }
    if (extra) {
        s.clock += extra;
        fprintf(s.log, "jump %ld %u\n", s.frame, (unsigned)extra);
    }
    if (!s.wrapped && s.clock < before) {
        s.wrapped = true;
        fprintf(s.log, "wrap %ld\n", s.frame);
    }
    if ((s.frame >= FIRSTSAMPLE && s.frame < FIRSTSAMPLE + SAMPLES) || s.frame > s.frames - SAMPLES)
        sampleheap(s);
    if (s.frame == s.frames / 10 || s.frame == s.frames) samplerss(s);
    if (s.frame == s.frames - 1) { // the program finishes the frame that sees the quit
        SDL_Event event{};
        event.type = SDL_QUIT;
        push(event);
        fprintf(s.log, "quit %ld\n", s.frame);
        return;
    }
    if (s.frame < s.frames && !s.scripted) randominput(s);
}

int SHIMMED(SDL_Init)(Uint32 flags) {
    note("init 0x%x", (unsigned)flags);
    return REAL(SDL_Init)(flags);
}

SDL_Window *SHIMMED(SDL_CreateWindow)(const char *title, int x, int y, int w, int h, Uint32 flags) {
    note("window \"%s\" 0x%x 0x%x %d %d 0x%x", title, (unsigned)x, (unsigned)y, w, h,
         (unsigned)flags);
    return REAL(SDL_CreateWindow)(title, x, y, w, h, flags);
}

SDL_bool SHIMMED(SDL_SetHint)(const char *name, const char *value) {
    note("hint %s %s", name, value);
    return REAL(SDL_SetHint)(name, value);
}

SDL_Renderer *SHIMMED(SDL_CreateRenderer)(SDL_Window *window, int index, Uint32 flags) {
    note("renderer %d 0x%x", index, (unsigned)flags);
    // The runs need no display: SDL_RENDER_DRIVER=software gives them a renderer whatever the
    // flags ask for, and the record keeps what the program asked for.
    return REAL(SDL_CreateRenderer)(window, index, flags);
}

int SHIMMED(SDL_SetColorKey)(SDL_Surface *surface, int flag, Uint32 key) {
    note("colourkey %d 0x%x", flag, (unsigned)key);
    return REAL(SDL_SetColorKey)(surface, flag, key);
}

SDL_Texture *SHIMMED(SDL_CreateTextureFromSurface)(SDL_Renderer *renderer, SDL_Surface *surface) {
    SDL_Texture *t = REAL(SDL_CreateTextureFromSurface)(renderer, surface);
    Shim &s = shim();
    int id = (int)s.textures.size();
    if (t) s.textures[t] = id;
    note("texture T%d %dx%d", id, surface ? surface->w : -1, surface ? surface->h : -1);
    return t;
}

void SHIMMED(SDL_DestroyTexture)(SDL_Texture *texture) {
    Shim &s = shim();
    auto found = s.textures.find(texture);
    note("destroy T%d", found == s.textures.end() ? -1 : found->second);
    REAL(SDL_DestroyTexture)(texture);
}

int SHIMMED(SDL_SetRenderDrawColor)(SDL_Renderer *renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
    frameheader();
    note("colour %d %d %d %d", r, g, b, a);
    return REAL(SDL_SetRenderDrawColor)(renderer, r, g, b, a);
}

int SHIMMED(SDL_RenderClear)(SDL_Renderer *renderer) {
    frameheader();
    note("clear");
    return REAL(SDL_RenderClear)(renderer);
}

int SHIMMED(SDL_RenderCopyEx)(SDL_Renderer *renderer, SDL_Texture *texture, const SDL_Rect *src,
                              const SDL_Rect *dst, double angle, const SDL_Point *centre,
                              SDL_RendererFlip flip) {
    frameheader();
    Shim &s = shim();
    if (s.record) {
        auto found = s.textures.find(texture);
        char text[160];
        int n =
            snprintf(text, sizeof text, "copy T%d", found == s.textures.end() ? -1 : found->second);
        for (const SDL_Rect *r : {src, dst}) {
            if (r)
                n += snprintf(text + n, sizeof text - n, " %d,%d,%d,%d", r->x, r->y, r->w, r->h);
            else
                n += snprintf(text + n, sizeof text - n, " all");
        }
        if (centre)
            snprintf(text + n, sizeof text - n, " %.4f %d,%d %d", angle, centre->x, centre->y,
                     (int)flip);
        else
            snprintf(text + n, sizeof text - n, " %.4f middle %d", angle, (int)flip);
        note("%s", text);
    }
    if (s.frame % s.drawevery != 0) return 0;
    return REAL(SDL_RenderCopyEx)(renderer, texture, src, dst, angle, centre, flip);
}

int SHIMMED(SDL_RenderFillRect)(SDL_Renderer *renderer, const SDL_Rect *rect) {
    frameheader();
    if (rect)
        note("fill %d,%d,%d,%d", rect->x, rect->y, rect->w, rect->h);
    else
        note("fill all");
    return REAL(SDL_RenderFillRect)(renderer, rect);
}

void SHIMMED(SDL_RenderPresent)(SDL_Renderer *renderer) {
    frameheader();
    note("present");
    shim().presents++;
    REAL(SDL_RenderPresent)(renderer);
}

SDL_AudioDeviceID SHIMMED(SDL_OpenAudioDevice)(const char *device, int iscapture,
                                               const SDL_AudioSpec *desired,
                                               SDL_AudioSpec *obtained, int allowed) {
    note("open %s capture %d freq %d format 0x%x channels %d samples %d obtained %s changes 0x%x",
         device ? device : "default", iscapture, desired->freq, (unsigned)desired->format,
         desired->channels, desired->samples, obtained ? "wanted" : "none", (unsigned)allowed);
    return REAL(SDL_OpenAudioDevice)(device, iscapture, desired, obtained, allowed);
}

int SHIMMED(SDL_QueueAudio)(SDL_AudioDeviceID dev, const void *data, Uint32 len) {
    Shim &s = shim();
    // FNV-1a of the bytes: the record shows that the clip itself was queued, not just its size.
    Uint32 hash = 2166136261u;
    for (Uint32 i = 0; i < len; i++)
        hash = (hash ^ static_cast<const Uint8 *>(data)[i]) * 16777619u;
    note("queue %u bytes fnv 0x%08x", (unsigned)len, (unsigned)hash);
    s.queues++;
    s.queued += len;
    if (s.check && s.started) broken("the clip was queued again, %u bytes", (unsigned)len);
    return REAL(SDL_QueueAudio)(dev, data, len);
}

void SHIMMED(SDL_PauseAudioDevice)(SDL_AudioDeviceID dev, int pause_on) {
    note("pause %d", pause_on);
    REAL(SDL_PauseAudioDevice)(dev, pause_on);
}

void SHIMMED(SDL_CloseAudioDevice)(SDL_AudioDeviceID dev) {
    note("close audio");
    REAL(SDL_CloseAudioDevice)(dev);
}

void SHIMMED(SDL_DestroyRenderer)(SDL_Renderer *renderer) {
    note("destroy renderer");
    REAL(SDL_DestroyRenderer)(renderer);
}

void SHIMMED(SDL_DestroyWindow)(SDL_Window *window) {
    note("destroy window");
    REAL(SDL_DestroyWindow)(window);
}

void SHIMMED(SDL_FreeWAV)(Uint8 *audio) {
    note("free clip");
    REAL(SDL_FreeWAV)(static_cast<Uint8 *>(unguard(shim(), audio)));
}

void SHIMMED(SDL_free)(void *p) {
    REAL(SDL_free)(unguard(shim(), p));
}
}
