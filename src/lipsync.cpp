// Lip-sync: the nine mouth shapes of a voice, from a clip, from a live capture or from phonemes.
#include "lipsync.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

// The trained networks (bench/lipsync/train.py writes this file): for clips, networks that look
// ahead, trained alike from different seeds, whose scores are averaged (together they err less
// than either); for a live capture, one that hears only the past.
namespace {
// A network that sees CONTEXT steps through a hidden layer of HIDDEN rectified units and, where
// SECOND is not 0, a second one of SECOND. Each layer's weights are stored input by input, so
// that a layer adds one input to all its units at a time: loops the compiler can vectorise
// while each unit's sum keeps its order.
template <int CONTEXT, int HIDDEN, int SECOND = 0> struct Lipmodel {
    static const int context = CONTEXT;
    int offsets[CONTEXT]; // the steps seen, relative to the one decided
    float switchcost;     // what a change of shape costs when a clip is smoothed
    float profile[LIPBANDS]; // the trained voices' band levels against a step's loudness
    float w1[CONTEXT * LIPFEATURES][HIDDEN];
    float b1[HIDDEN];
    float w2[HIDDEN][SECOND];
    float b2[SECOND];
    float w3[SECOND][SHAPES];
    float b3[SHAPES];
};
template <int CONTEXT, int HIDDEN> struct Lipmodel<CONTEXT, HIDDEN, 0> {
    static const int context = CONTEXT;
    int offsets[CONTEXT];
    float switchcost;
    float profile[LIPBANDS];
    float w1[CONTEXT * LIPFEATURES][HIDDEN];
    float b1[HIDDEN];
    float w2[HIDDEN][SHAPES];
    float b2[SHAPES];
};
#include "lipmodel.h"
const int CLIPCONTEXT = std::remove_reference_t<decltype(CLIPMODELS[0])>::context;
const int LIVECONTEXT = decltype(LIVEMODEL)::context;
} // namespace

std::vector<Uint8> voiceshapes;
Liplive live;

// --- phonemes --------------------------------------------------------------------------------

// Whether the language of espeak-ng's voice `voice` is one of `languages` (space separated):
// "en-us" and "en+m3" are "en".
static bool inlanguage(const char *voice, const char *languages) {
    size_t n = strcspn(voice ? voice : "", "-+_");
    for (const char *l = languages; *l;) {
        size_t m = strcspn(l, " ");
        if (m == n && strncmp(l, voice, n) == 0) return true;
        l += m;
        while (*l == ' ') l++;
    }
    return false;
}

int phonemeshape(const char *name, const char *voice) {
    // espeak-ng's names, longest first where one begins another; the rest by their first letter.
    static const struct {
        const char *name;
        int shape;
    } NAMES[] = {
        {"aI", SHAPED}, {"aU", SHAPED}, {"a:", SHAPED}, {"A", SHAPED},  {"O", SHAPEE},
        {"3", SHAPEE},  {"0", SHAPED},  {"W", SHAPEE},  {"Y", SHAPEE},  {"o", SHAPEF},
        {"u", SHAPEF},  {"U", SHAPEF},  {"y", SHAPEF},  {"w", SHAPEF},  {"a", SHAPED},
        {"e", SHAPEC},  {"E", SHAPEC},  {"@", SHAPEC},  {"V", SHAPEC},  {"&", SHAPEC},
        {"p", SHAPEA},  {"b", SHAPEA},  {"m", SHAPEA},  {"f", SHAPEG},  {"v", SHAPEG},
        {"l", SHAPEH},  {"L", SHAPEH},  {"h", SHAPENEXT}, {"?", SHAPENEXT}, {"_!", SHAPENEXT},
        {"_", SHAPEX},
    };
    if (!name || !*name) return SHAPEX;
    // Where languages name different mouths alike.
    if (name[0] == 'a' && strchr("#a", name[1]) && inlanguage(voice, "en"))
        return SHAPEC; // English's a, aa and a# are the a of "cat"
    if (name[0] == 'o' && inlanguage(voice, "es ca fi cs sk pl ru uk")) return SHAPEE;
    if (name[0] == 'y' && inlanguage(voice, "pl ru uk")) return SHAPEB; // the unrounded y
    for (const auto &n : NAMES)
        if (strncmp(name, n.name, strlen(n.name)) == 0) return n.shape;
    return SHAPEB; // the other consonants, and i, I: teeth together
}

void phonemeshapes(const std::vector<int> &ms, const std::vector<int> &shape, int steps,
                   std::vector<Uint8> &shapes) {
    shapes.assign(steps > 0 ? steps : 0, SHAPEX);
    for (size_t p = 0; p < ms.size(); p++) {
        int from = ms[p] / 10;
        int to = p + 1 < ms.size() ? ms[p + 1] / 10 : steps;
        size_t q = p;
        while (q < shape.size() && shape[q] == SHAPENEXT) q++;
        int s = q < shape.size() ? shape[q] : SHAPEX;
        for (int i = std::max(from, 0); i < std::min(to, steps); i++) shapes[i] = (Uint8)s;
    }
}

// --- the spectrum ----------------------------------------------------------------------------

// Band edges in Hz, even on the mel scale from 80 Hz to 8 kHz; whole numbers, so that every
// build puts every FFT bin into the same band.
static const int EDGES[LIPBANDS + 1] = {80,   180,  293,  420,  564,  727,  909,
                                        1116, 1348, 1611, 1908, 2242, 2619, 3045,
                                        3525, 4067, 4678, 5369, 6147, 7025, 8000};
static const float SILENT = 1e-12f; // added before the log: digital silence has a floor

// log2 from the float's exponent and a series for the rest: the same bits in every build, which
// the C library's logf does not promise.
static float log2of(float x) {
    int e;
    float m = frexpf(x, &e) * 2; // [1, 2)
    float t = (m - 1) / (m + 1), t2 = t * t;
    float ln = 2 * t * (1 + t2 * (1.0f / 3 + t2 * (1.0f / 5 + t2 * (1.0f / 7 + t2 * (1.0f / 9)))));
    return (float)(e - 1) + ln * 1.44269504f;
}

bool lipsetup(Lipspectrum &s, int rate) {
    lipfree(s);
    if (rate < 8000 || rate > 192000) return false;
    s.rate = rate;
    s.hop = (rate + 50) / 100;
    s.length = rate / 40;
    s.size = 2;
    while (s.size < s.length) s.size *= 2;
    s.fft = kiss_fftr_alloc(s.size, 0, nullptr, nullptr);
    if (!s.fft) return false;
    // Welch's window: no trigonometry, so no library's rounding in the features.
    s.window.resize(s.length);
    float c = (s.length - 1) / 2.0f;
    float energy = 0;
    for (int i = 0; i < s.length; i++) {
        s.window[i] = 1 - ((i - c) / c) * ((i - c) / c);
        energy += s.window[i] * s.window[i];
    }
    s.scale = 2 / ((float)s.size * energy); // Parseval, for a one-sided spectrum
    s.in.assign(s.size, 0);
    s.out.assign(s.size + 2, 0);
    for (int b = 0; b < LIPBANDS; b++) {
        // Bin k lies at k * rate / size Hz: compared in whole numbers.
        long long lo = (long long)EDGES[b] * s.size, hi = (long long)EDGES[b + 1] * s.size;
        int k = 0;
        while ((long long)k * rate < lo) k++;
        s.first[b] = k;
        while ((long long)k * rate < hi && k <= s.size / 2) k++;
        s.last[b] = k;
        // A band narrower than a bin takes the bin its middle falls in, below the top.
        if (s.first[b] == s.last[b] && 2LL * s.first[b] <= s.size) s.last[b] = s.first[b] + 1;
        if (2LL * s.first[b] > s.size) s.first[b] = s.last[b] = 0; // above the clip's Nyquist
    }
    return true;
}

void lipfree(Lipspectrum &s) {
    if (s.fft) kiss_fftr_free(s.fft);
    s.fft = nullptr;
    s.rate = 0;
}

// The band energies and loudness of the window in `s.in`.
static void bands(Lipspectrum &s, float *features) {
    kiss_fftr((kiss_fftr_cfg)s.fft, s.in.data(), (kiss_fft_cpx *)s.out.data());
    float total = 0;
    for (int b = 0; b < LIPBANDS; b++) {
        float e = 0;
        for (int k = s.first[b]; k < s.last[b]; k++)
            e += s.out[2 * k] * s.out[2 * k] + s.out[2 * k + 1] * s.out[2 * k + 1];
        e *= s.scale; // the band's share of the values' power: the same at every rate
        total += e;
        features[b] = log2of(e + SILENT);
    }
    features[LIPBANDS] = log2of(total + SILENT);
}

void lipstep(Lipspectrum &s, const Sint16 *values, int count, int start, float *features) {
    for (int i = 0; i < s.length; i++) {
        int k = start + i;
        float v = k >= 0 && k < count ? values[k] * (1.0f / 32768) : 0;
        s.in[i] = v * s.window[i];
    }
    bands(s, features);
}

// --- the networks ----------------------------------------------------------------------------

const float FLOOR = -20; // features this far below the loudness (60 dB) are all alike
const float QUIETEST = -20; // a voice is never measured against less (-60 dB)
const float SILENCE = -15;  // a live step this far below the voice (45 dB) rests
// A voice's spectral tilt (a microphone's, a room's, a speaker's) is taken out: each band is
// measured against the voice's own average level in it, over the steps within 15 dB of the
// voice's loudness, where the trained voices' average puts it; never by more than 18 dB.
const float TILTNEAR = -5;
const float TILTMOST = 3;
const float TILTRATE = 0.02f; // live: the average over about the last half second of voice

static void normalise(const float *raw, float loudness, const float *tilt, float *out) {
    for (int b = 0; b < LIPBANDS; b++) out[b] = std::max(raw[b] - loudness - tilt[b], FLOOR);
    out[LIPBANDS] = std::max(raw[LIPBANDS] - loudness, FLOOR);
}

// A step's tilt: each band's level against the step's loudness, beyond the trained voices'.
static void steptilt(const float *raw, const float *profile, float *tilt) {
    for (int b = 0; b < LIPBANDS; b++) tilt[b] = raw[b] - raw[LIPBANDS] - profile[b];
}

static void limittilt(float *tilt) {
    for (int b = 0; b < LIPBANDS; b++) tilt[b] = std::min(std::max(tilt[b], -TILTMOST), TILTMOST);
}

// out = b + the sum of w[i] in[i], over i in order; each unit rectified where `rectify`.
template <int INPUTS, int UNITS>
static void layer(const float (&w)[INPUTS][UNITS], const float (&b)[UNITS], const float *in,
                  float *out, bool rectify) {
    float sum[UNITS];
    std::copy(b, b + UNITS, sum);
    for (int i = 0; i < INPUTS; i++)
        for (int u = 0; u < UNITS; u++) sum[u] += w[i][u] * in[i];
    for (int u = 0; u < UNITS; u++) out[u] = !rectify || sum[u] > 0 ? sum[u] : 0;
}

// The network's score for each shape of one step, from the CONTEXT steps it sees.
template <int CONTEXT, int HIDDEN, int SECOND>
static void scores(const Lipmodel<CONTEXT, HIDDEN, SECOND> &m, const float *const seen[CONTEXT],
                   float out[SHAPES]) {
    float in[CONTEXT * LIPFEATURES], hidden[HIDDEN];
    for (int c = 0; c < CONTEXT; c++)
        std::copy(seen[c], seen[c] + LIPFEATURES, in + c * LIPFEATURES);
    layer(m.w1, m.b1, in, hidden, true);
    if constexpr (SECOND == 0) {
        layer(m.w2, m.b2, hidden, out, false);
    } else {
        float second[SECOND];
        layer(m.w2, m.b2, hidden, second, true);
        layer(m.w3, m.b3, second, out, false);
    }
}

void clipfeatures(const Sint16 *values, int count, int rate, std::vector<float> &features) {
    features.clear();
    Lipspectrum s;
    if (!lipsetup(s, rate)) return;
    long long steps = ((long long)count * SHAPERATE + rate - 1) / rate;
    features.resize((size_t)steps * LIPFEATURES);
    for (long long i = 0; i < steps; i++) {
        // The step's window is centred on the middle of its 10 ms.
        long long middle = (2 * i + 1) * rate / (2 * SHAPERATE);
        lipstep(s, values, count, (int)(middle - s.length / 2), &features[i * LIPFEATURES]);
    }
    lipfree(s);
}

float cliploudness(const std::vector<float> &features) {
    std::vector<float> loud;
    for (size_t i = LIPBANDS; i < features.size(); i += LIPFEATURES) loud.push_back(features[i]);
    if (loud.empty()) return QUIETEST;
    size_t k = loud.size() * 9 / 10; // a loud step, not the loudest click
    std::nth_element(loud.begin(), loud.begin() + k, loud.end());
    return std::max(loud[k], QUIETEST);
}

void cliptilt(const std::vector<float> &features, float loudness, const float *profile,
              float *tilt) {
    std::fill(tilt, tilt + LIPBANDS, 0.0f);
    int near = 0;
    float step[LIPBANDS];
    for (size_t i = 0; i + LIPFEATURES <= features.size(); i += LIPFEATURES) {
        if (features[i + LIPBANDS] < loudness + TILTNEAR) continue;
        steptilt(&features[i], profile, step);
        for (int b = 0; b < LIPBANDS; b++) tilt[b] += step[b];
        near++;
    }
    for (int b = 0; b < LIPBANDS; b++) tilt[b] = near ? tilt[b] / near : 0;
    limittilt(tilt);
}

void holdshapes(std::vector<Uint8> &shapes) {
    size_t i = 0, n = shapes.size();
    while (i < n) {
        size_t j = i;
        while (j < n && shapes[j] == shapes[i]) j++;
        // Too short to be seen, and not the end: it becomes the start of what follows (the
        // mouth moves a little early, as a speaker's does), which may then be long enough.
        if (j - i < (size_t)SHAPEHOLD && j < n && shapes[i] != SHAPEA) {
            std::fill(shapes.begin() + i, shapes.begin() + j, shapes[j]);
            continue;
        }
        i = j;
    }
}

void clipshapes(const Sint16 *values, int count, int rate, std::vector<Uint8> &shapes) {
    std::vector<float> features;
    clipfeatures(values, count, rate, features);
    int steps = (int)(features.size() / LIPFEATURES);
    const auto &m = CLIPMODELS[0]; // their offsets, profile and switch cost are the same
    float loudness = cliploudness(features);
    float tilt[LIPBANDS];
    cliptilt(features, loudness, m.profile, tilt);
    for (int i = 0; i < steps; i++)
        normalise(&features[(size_t)i * LIPFEATURES], loudness, tilt,
                  &features[(size_t)i * LIPFEATURES]);
    // Every step's scores, then the best path through them where a change costs switchcost:
    // a shape held for one step only is mostly a mistake.
    std::vector<float> best((size_t)steps * SHAPES);
    std::vector<Uint8> from((size_t)steps * SHAPES);
    float floor[LIPFEATURES];
    std::fill(floor, floor + LIPFEATURES, FLOOR);
    for (int i = 0; i < steps; i++) {
        const float *seen[CLIPCONTEXT];
        for (int c = 0; c < CLIPCONTEXT; c++) {
            int j = i + m.offsets[c];
            seen[c] = j >= 0 && j < steps ? &features[(size_t)j * LIPFEATURES] : floor;
        }
        float score[SHAPES] = {};
        for (const auto &n : CLIPMODELS) {
            float one[SHAPES];
            scores(n, seen, one);
            for (int s = 0; s < SHAPES; s++) score[s] += one[s];
        }
        for (float &v : score) v /= (float)std::size(CLIPMODELS);
        for (int s = 0; s < SHAPES; s++) {
            float b = 0;
            int f = s;
            if (i > 0) {
                const float *before = &best[(size_t)(i - 1) * SHAPES];
                b = before[s];
                for (int t = 0; t < SHAPES; t++)
                    if (before[t] - m.switchcost > b) b = before[t] - m.switchcost, f = t;
            }
            best[(size_t)i * SHAPES + s] = b + score[s];
            from[(size_t)i * SHAPES + s] = (Uint8)f;
        }
    }
    shapes.assign(steps, SHAPEX);
    if (steps == 0) return;
    const float *last = &best[(size_t)(steps - 1) * SHAPES];
    int s = (int)(std::max_element(last, last + SHAPES) - last);
    for (int i = steps - 1; i >= 0; i--) {
        shapes[i] = (Uint8)s;
        s = from[(size_t)i * SHAPES + s];
    }
    holdshapes(shapes);
}

// --- cues ------------------------------------------------------------------------------------

void printcues(const std::vector<Uint8> &shapes, double seconds, bool json, FILE *out) {
    if (json) fputs("{\"cues\":[", out);
    size_t i = 0;
    do {
        size_t j = i + 1;
        while (j < shapes.size() && shapes[j] == shapes[i]) j++;
        char letter = i < shapes.size() ? SHAPELETTERS[shapes[i]] : 'X';
        double start = (double)i / SHAPERATE;
        double end = j < shapes.size() ? (double)j / SHAPERATE : seconds;
        if (json)
            fprintf(out, "%s{\"start\":%.2f,\"end\":%.2f,\"value\":\"%c\"}", i ? "," : "", start,
                    end, letter);
        else
            fprintf(out, "%.2f\t%c\n", start, letter);
        i = j;
    } while (i < shapes.size());
    if (json) fputs("]}\n", out);
}

int shapeat(const std::vector<Uint8> &shapes, long long position, int rate) {
    if (position < 0 || rate <= 0) return SHAPEX;
    long long step = position * SHAPERATE / rate;
    return step < (long long)shapes.size() ? (int)shapes[step] : (int)SHAPEX;
}

// --- live ------------------------------------------------------------------------------------

// Steps of features kept, more than the live network looks back.
const int LIVEHISTORY = LIVECONTEXT * 8;

bool livesetup(Liplive &l, int rate) {
    if (!lipsetup(l.spectrum, rate)) return false;
    l.values.assign(l.spectrum.length, 0);
    l.next = 0;
    l.pending = 0;
    l.history.assign((size_t)LIVEHISTORY * LIPFEATURES, FLOOR);
    l.steps = 0;
    l.loudness = QUIETEST;
    std::fill(l.tilt, l.tilt + LIPBANDS, 0.0f);
    l.shape = SHAPEX;
    l.held = 0;
    return true;
}

void livefree(Liplive &l) {
    lipfree(l.spectrum);
    l.shape = SHAPEX;
}

// One step over the newest window: its features into the history, the network's shape.
static void livestep(Liplive &l) {
    Lipspectrum &s = l.spectrum;
    // The ring from its oldest value is the window.
    float raw[LIPFEATURES];
    int n = s.length;
    const Sint16 *ring = l.values.data();
    for (int i = 0; i < n; i++) {
        int k = l.next + i;
        if (k >= n) k -= n;
        s.in[i] = ring[k] * (1.0f / 32768) * s.window[i];
    }
    bands(s, raw);
    // The loudness follows a louder voice at once and a quieter one slowly, 3 dB a second.
    l.loudness = std::max({l.loudness - 0.01f, raw[LIPBANDS] - 1, QUIETEST});
    const auto &m = LIVEMODEL;
    if (raw[LIPBANDS] >= l.loudness + TILTNEAR) {
        float step[LIPBANDS];
        steptilt(raw, m.profile, step);
        for (int b = 0; b < LIPBANDS; b++) l.tilt[b] += TILTRATE * (step[b] - l.tilt[b]);
    }
    float tilt[LIPBANDS];
    std::copy(l.tilt, l.tilt + LIPBANDS, tilt);
    limittilt(tilt);
    float *slot = &l.history[(size_t)(l.steps % LIVEHISTORY) * LIPFEATURES];
    normalise(raw, l.loudness, tilt, slot);
    l.steps++;
    const float *seen[LIVECONTEXT];
    for (int c = 0; c < LIVECONTEXT; c++) {
        int back = -m.offsets[c]; // the live network sees only the past
        int j = l.steps - 1 - back;
        seen[c] = &l.history[(size_t)(((j % LIVEHISTORY) + LIVEHISTORY) % LIVEHISTORY) *
                             LIPFEATURES];
    }
    float score[SHAPES];
    scores(m, seen, score);
    int shape = (int)(std::max_element(score, score + SHAPES) - score);
    // A shape shown is held a frame (SHAPEHOLD steps) before another takes its place, unless
    // the lips shut for a stop; a rest of a frame gives way at once to a word's first shape.
    l.held++;
    if (shape != l.shape && (l.held >= SHAPEHOLD || shape == SHAPEA)) {
        l.shape = shape;
        l.held = 0;
    }
    // A step 45 dB below the voice is silence, whatever the past the network still hears: the
    // mouth rests as soon as the open mouth would shut.
    if (slot[LIPBANDS] <= SILENCE && l.shape != SHAPEX) l.shape = SHAPEX, l.held = 0;
}

void livepush(Liplive &l, const Uint8 *bytes, int length) {
    if (!l.spectrum.rate) return;
    int n = l.spectrum.length;
    for (int i = 0; i + 1 < length; i += 2) {
        l.values[l.next] = (Sint16)(bytes[i] | bytes[i + 1] << 8);
        if (++l.next == n) l.next = 0;
        if (++l.pending == l.spectrum.hop) {
            l.pending = 0;
            livestep(l);
        }
    }
}
