// The per-frame work must not touch the heap: every allocation made by the program, by the C
// library on its behalf, or through operator new is counted here while frames run.
#include "framework.h"

#include "figure.h"
#include "lipsync.h"
#include "main.h"
#include "mic.h"
#include "options.h"
#include "script.h"
#ifdef FIGURE_CONTROL
#include "command.h"
#include "control.h"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void __libc_free(void *p);
}

namespace {
std::atomic<bool> counting{false};
// Only the thread that runs the frames counts: SDL's capture thread fills its own queue, and
// allocates a block more when a loaded machine lets the queue grow longer than ever before.
thread_local bool framethread = false;
std::atomic<long> mallocs{0};  // malloc, calloc, realloc
std::atomic<long> news{0};     // every form of operator new
std::atomic<long> releases{0}; // free and operator delete of a live pointer

void countif(std::atomic<long> &counter) {
    if (framethread && counting.load(std::memory_order_relaxed))
        counter.fetch_add(1, std::memory_order_relaxed);
}

void *newbytes(size_t size) {
    countif(news);
    void *p = __libc_malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void deletebytes(void *p) {
    if (p) countif(releases);
    __libc_free(p);
}
} // namespace

extern "C" void *malloc(size_t size) {
    countif(mallocs);
    return __libc_malloc(size);
}

extern "C" void *calloc(size_t count, size_t size) {
    countif(mallocs);
    return __libc_calloc(count, size);
}

extern "C" void *realloc(void *p, size_t size) {
    countif(mallocs);
    return __libc_realloc(p, size);
}

extern "C" void free(void *p) {
    if (p) countif(releases);
    __libc_free(p);
}

void *operator new(size_t size) {
    return newbytes(size);
}
void *operator new[](size_t size) {
    return newbytes(size);
}
void *operator new(size_t size, const std::nothrow_t &) noexcept {
    countif(news);
    return __libc_malloc(size ? size : 1);
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
    countif(news);
    return __libc_malloc(size ? size : 1);
}
void operator delete(void *p) noexcept {
    deletebytes(p);
}
void operator delete[](void *p) noexcept {
    deletebytes(p);
}
void operator delete(void *p, size_t) noexcept {
    deletebytes(p);
}
void operator delete[](void *p, size_t) noexcept {
    deletebytes(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept {
    deletebytes(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept {
    deletebytes(p);
}

namespace {
struct Counts {
    long mallocs, news, releases;
};

template <typename Body> Counts countduring(Body body) {
    mallocs = 0;
    news = 0;
    releases = 0;
    framethread = true;
    counting = true;
    body();
    counting = false;
    framethread = false;
    return {mallocs.load(), news.load(), releases.load()};
}

void *volatile kept; // keeps the compiler from dropping the probe allocations below

// A counter that never counts would pass the real test whatever the frame does.
TEST(AllocationCounter, SeesEveryKindOfAllocation) {
    Counts c = countduring([] {
        kept = malloc(16);
        free(kept);
        kept = calloc(4, 4);
        kept = realloc(kept, 64);
        free(kept);
        kept = new int(1);
        delete static_cast<int *>(kept);
        kept = new char[8];
        delete[] static_cast<char *>(kept);
    });
    EXPECT_EQ(c.mallocs, 3);
    EXPECT_EQ(c.news, 2);
    EXPECT_EQ(c.releases, 4);
}

// Thousands of frames cover every blink, the arm stretched and bent, loud and silent clip
// stretches, and the playback position wrapping round.
TEST(FrameWork, AllocatesNothingPerFrame) {
    static FrameWork work;
    setupframework(work, 128);
    for (int i = 0; i < 100; i++) stepframe(work);
    Counts c = countduring([] {
        for (int i = 0; i < 20000; i++) stepframe(work);
    });
    EXPECT_EQ(c.mallocs, 0);
    EXPECT_EQ(c.news, 0);
    EXPECT_EQ(c.releases, 0);
}

// A figure of 64 parts, 8 of them on springs, with a kick now and then to set them swinging.
TEST(FrameWork, SixtyFourPartsAllocateNothingPerFrame) {
    static FrameWork work;
    setupframework(work, 128);
    manyparts();
    for (int i = 0; i < 100; i++) stepframe(work);
    Counts c = countduring([] {
        for (int i = 0; i < 20000; i++) {
            if (i % 500 == 0)
                for (int k = 0; k < rig.count; k++) body[k].a += 2 * sinrand(k + i) - 1;
            stepframe(work);
        }
    });
    EXPECT_EQ(c.mallocs, 0);
    EXPECT_EQ(c.news, 0);
    EXPECT_EQ(c.releases, 0);
    bodysetup();
}

// The capture thread of the dummy device keeps delivering while the frames run, so the frames
// are spread over a second of real time and every delivery is taken from SDL's queue.
void micframes(bool shapes) {
    static FrameWork work;
    setupframework(work, 128);
    options.shapes = shapes;
    ASSERT_TRUE(setupmic()) << SDL_GetError();
    for (int i = 0; i < 100; i++) stepframe(work);
    SDL_Delay(100);
    stepframe(work);
    int steps = live.steps;
    Counts c = countduring([] {
        Uint32 start = SDL_GetTicks();
        for (int i = 0; i < 20000 || SDL_GetTicks() - start < 1000; i++) {
            stepframe(work);
            if (i % 20 == 0) SDL_Delay(1);
        }
    });
    EXPECT_EQ(c.mallocs, 0);
    EXPECT_EQ(c.news, 0);
    EXPECT_EQ(c.releases, 0);
    // The device was delivering all along: left alone for a while, its queue fills.
    SDL_Delay(60);
    EXPECT_GT(SDL_GetQueuedAudioSize(mic.device), 0u);
    if (shapes) { // the analysis ran, a step for every 10 ms
        EXPECT_GT(live.steps - steps, 20000 * FRAMEVALUES / 221);
    }
    closemic();
    options.shapes = false;
}

TEST(FrameWork, MicrophoneAllocatesNothingPerFrame) {
    micframes(false);
}

// The mouth's shapes from the microphone: the live analysis steps inside the frames.
TEST(FrameWork, MicrophoneShapesAllocateNothingPerFrame) {
    micframes(true);
}

// A script's lines are read at the start; handing them to the program frame by frame, keys,
// buttons, expressions, the bounce and the pointer's glides, takes nothing from the heap.
TEST(FrameWork, ScriptAllocatesNothingPerFrame) {
    static FrameWork work;
    setupframework(work, 128);
    std::string text;
    for (int i = 0; i < 200; i++) {
        std::string t = std::to_string(i * 3);
        text += t + " key n\n" + t + ".5 press left 700 300\n" + t + ".8 bounce 20\n" + t +
                ".9 expression base\n" + std::to_string(i * 3 + 2) + " move 1000 100\n" +
                std::to_string(i * 3 + 2) + ".5 release left\n";
    }
    std::string error;
    ASSERT_TRUE(parsescript("alloc.txt", text, {}, script, error)) << error;
    Counts c = countduring([] {
        for (int k = 0; k < 20000; k++) {
            Uint32 clock = (Uint32)(k * 1000LL / 30);
            playscript(script, clock, clock, docommand);
            stepframe(work);
        }
    });
    EXPECT_EQ(script.next, script.cues.size());
    EXPECT_EQ(c.mallocs, 0);
    EXPECT_EQ(c.news, 0);
    EXPECT_EQ(c.releases, 0);
}

#ifdef FIGURE_CONTROL
// A control server with no messages costs the frame a look at an empty queue and the state's
// changes, with a subscriber's events only when something changes: nothing allocated. Its
// network thread allocates as it likes; only this thread counts.
TEST(FrameWork, ControlServerWithoutMessagesAllocatesNothingPerFrame) {
    static FrameWork work;
    setupframework(work, 128);
    std::string error;
    ASSERT_TRUE(controlstart(0, "token", {}, error)) << error;
    Command command;
    Uint32 now = 0;
    for (int i = 0; i < 100; i++) controlpublish(now += 32, 0, -1);
    Counts c = countduring([&] {
        for (int i = 0; i < 20000; i++) {
            stepframe(work);
            controlpublish(now += 32, 0, -1);
            while (controlnext(command)) controllater()({});
        }
    });
    controlstop();
    EXPECT_EQ(c.mallocs, 0);
    EXPECT_EQ(c.news, 0);
    EXPECT_EQ(c.releases, 0);
}
#endif
} // namespace
