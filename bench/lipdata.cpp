// The lip-sync's training and evaluation data: speech with its exact shapes, and a clip's
// features, for bench/lipsync/*.py.
//   lipdata say VOICE TEXT OUT.wav   speaks TEXT with espeak-ng into OUT.wav (16-bit mono) and
//                                    prints its shapes, one letter for every 10 ms
//   lipdata features IN.wav          writes the clip's raw features to stdout, float32 rows of
//                                    LIPFEATURES values, one row for every 10 ms
#include "app.h"
#include "lipsync.h"
#include "speech.h"

#include <cstdio>
#include <cstring>
#include <string>

static int say(const char *voice, const char *text, const char *out) {
    Speech speech;
    std::string error;
    if (!speak(text, voice, speech, error)) {
        fprintf(stderr, "lipdata: %s\n", error.c_str());
        return 1;
    }
    SDL_AudioSpec spec = {};
    spec.freq = speech.rate;
    spec.format = AUDIO_S16LSB;
    spec.channels = 1;
    FILE *f = fopen(out, "wb");
    if (!f) return 1;
    // A canonical 44-byte RIFF header.
    Uint32 data = (Uint32)speech.values.size() * 2;
    auto u32 = [f](Uint32 v) { fwrite(&v, 4, 1, f); };
    auto u16 = [f](Uint16 v) { fwrite(&v, 2, 1, f); };
    fwrite("RIFF", 1, 4, f), u32(36 + data), fwrite("WAVEfmt ", 1, 8, f), u32(16), u16(1), u16(1);
    u32((Uint32)spec.freq), u32((Uint32)spec.freq * 2), u16(2), u16(16), fwrite("data", 1, 4, f);
    u32(data);
    fwrite(speech.values.data(), 2, speech.values.size(), f);
    fclose(f);
    int steps = (int)(((long long)speech.values.size() * SHAPERATE + speech.rate - 1) / speech.rate);
    std::vector<Uint8> shapes;
    phonemeshapes(speech.ms, speech.shapes, steps, shapes);
    for (Uint8 s : shapes) putchar(SHAPELETTERS[s]);
    putchar('\n');
    return 0;
}

static int features(const char *in) {
    SDL_AudioSpec spec;
    Uint8 *audio = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(in, &spec, &audio, &length) || !convertclip(spec, audio, length)) {
        fprintf(stderr, "lipdata: cannot read %s: %s\n", in, SDL_GetError());
        return 1;
    }
    std::vector<float> f;
    clipfeatures((const Sint16 *)audio, (int)(length / 2), spec.freq, f);
    fwrite(f.data(), sizeof(float), f.size(), stdout);
    return 0;
}

int main(int argc, char *argv[]) {
    if (argc == 5 && strcmp(argv[1], "say") == 0) return say(argv[2], argv[3], argv[4]);
    if (argc == 3 && strcmp(argv[1], "features") == 0) return features(argv[2]);
    fputs("usage: lipdata say VOICE TEXT OUT.wav | lipdata features IN.wav\n", stderr);
    return 2;
}
