// libFuzzer harness: any bytes as the voice clip, through the program's own path: SDL's WAV
// loader, the conversion to 16-bit mono, then the mouth's meter and the per-frame byte at every
// playback position the clock can give, up to well past the clip's end.
#include "app.h"
#include "mouth.h"
#include "parts.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// The meter and the byte at each position: the values they give must stay in range, and with
// the clip copied into a buffer of exactly its size, any read outside it is the sanitizer's.
static void meterall(const std::vector<Uint8> &clip, int length) {
    const Uint8 *audio = clip.data();
    // Long clips are sampled: the start, the end and a stride between, to keep inputs fast.
    int last = length / 2 + 600;
    int stride = length > 1 << 16 ? 97 : 1;
    for (int position = 0; position <= last;
         position += position < 600 || position > last - 600 ? 1 : stride) {
        int peak = mouthpeak(audio, length, position);
        if (peak < 0 || peak > 32768) abort();
        int byte = clipbyte(audio, length, position);
        if (byte < 0 || byte > 255) abort();
    }
    for (int position : {500, 1 << 30, 0x7FFFFFFF}) {
        mouthpeak(audio, length, position);
        clipbyte(audio, length, position);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    SDL_AudioSpec spec;
    Uint8 *audio = nullptr;
    Uint32 length = 0;
    // As in the program, a load that leaves no sample buffer (an empty clip, too) goes no further.
    SDL_LoadWAV_RW(SDL_RWFromConstMem(data, size), 1, &spec, &audio, &length);
    if (!audio) return 0;
    Uint8 *loaded = audio;
    if (!convertclip(spec, audio, length)) {
        if (audio != loaded) abort(); // a failed conversion keeps the loader's buffer
        SDL_FreeWAV(audio);
        return 0;
    }
    if (spec.format != AUDIO_S16SYS || spec.channels != 1) abort();
    // The program keeps the length as an int, clamped.
    int kept = length > 0x7FFFFFFF ? 0x7FFFFFFF : (int)length;
    std::vector<Uint8> clip(audio, audio + length);
    if (audio != loaded)
        SDL_free(audio);
    else
        SDL_FreeWAV(audio);
    meterall(clip, kept);
    // A clip cut off in the middle of its last value: the meter must not read its missing byte.
    if (kept > 0) {
        clip.pop_back();
        clip.shrink_to_fit();
        meterall(clip, kept - 1);
    }
    return 0;
}
