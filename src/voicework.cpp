// The voice's heavy work off the frame: a worker thread speaks texts and reads clips, with their
// mouth shapes, and hands them back through a locked queue in the order they were asked.
#include "voicework.h"

#include "app.h"
#include "fail.h"
#include "lipsync.h"
#include "options.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What a job asks, copied from the options when it is asked: they may change meanwhile.
struct Work {
    bool speech;
    std::string text; // what to say, or the clip's path
    std::string voice; // espeak-ng's voice
    bool shapes;       // the clip's mouth shapes are wanted
};

// What the worker made of it.
struct Made {
    Clip clip = {};
    std::vector<Uint8> shapes;
    std::string error;
};

std::mutex lock;
std::condition_variable wake;
std::deque<Work> work; // guarded by lock
std::deque<Made> made; // guarded by lock
bool stopping = false; // guarded by lock
// Never destroyed: a program that ends through exit() with work under way ends it too, where a
// joinable std::thread's destructor would abort.
std::thread *worker;
std::deque<Done> pending; // the frame's own: one for every job asked and not yet told
// espeak-ng is one synthesiser for the whole process: one text at a time, whichever thread.
std::mutex speaking;

Work describe(bool speech, const std::string &text) {
    return {speech, text, options.sayvoice ? options.sayvoice : "", options.shapes};
}

bool toolong(const Clip &clip) {
    return clip.spec.freq > 0 && clip.length / 2 / (Uint32)clip.spec.freq > MAXVOICESECONDS;
}

void make(const Work &w, Made &m) {
    SDL_ClearError(); // a reason never comes from an earlier job
    if (w.speech) {
        std::lock_guard<std::mutex> guard(speaking);
        if (!speechclip(w.text.c_str(), w.voice.c_str(), m.clip, m.shapes, m.error)) return;
        if (toolong(m.clip)) m.error = "the speech would last more than 10 minutes";
    } else {
        if (!readclip(w.text.c_str(), m.clip, m.error)) return;
        if (toolong(m.clip))
            m.error = "cannot use the voice clip " + quote(w.text.c_str()) +
                      ": it lasts more than 10 minutes";
        else if (w.shapes)
            clipshapes((const Sint16 *)m.clip.audio, (int)(m.clip.length / 2), m.clip.spec.freq,
                       m.shapes);
    }
    if (!m.error.empty()) freeclip(m.clip);
}

void run() {
    // The frame comes first wherever cores are few: the work waits, the figure does not.
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_LOW);
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [] { return stopping || !work.empty(); });
        if (stopping) {
            // SDL frees its per-thread error text only for threads it made itself.
            SDL_TLSCleanup();
            return;
        }
        Work w = std::move(work.front());
        work.pop_front();
        guard.unlock();
        Made m;
        make(w, m);
        guard.lock();
        made.push_back(std::move(m));
    }
}

} // namespace

bool voicenow(bool speech, const std::string &text, Uint32 now, std::string &error) {
    Made m;
    make(describe(speech, text), m);
    if (!m.error.empty()) return error = m.error, false;
    return shapedvoice(m.clip, m.shapes, now, error);
}

void voicequeue(bool speech, const std::string &text, Done done) {
    std::lock_guard<std::mutex> guard(lock);
    if (!worker) worker = new std::thread(run);
    work.push_back(describe(speech, text));
    pending.push_back(std::move(done));
    wake.notify_one();
}

bool voicewaiting() {
    return !pending.empty();
}

void voicetake(Uint32 now) {
    while (!pending.empty()) {
        Made m;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (made.empty()) return;
            m = std::move(made.front());
            made.pop_front();
        }
        if (m.error.empty()) shapedvoice(m.clip, m.shapes, now, m.error);
        Done done = std::move(pending.front());
        pending.pop_front();
        if (done) done(m.error);
    }
}

void voicestop() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
        wake.notify_one();
    }
    if (worker) {
        worker->join();
        delete worker;
        worker = nullptr;
    }
    for (Made &m : made) freeclip(m.clip);
    made.clear();
    work.clear();
    pending.clear();
    stopping = false;
}
