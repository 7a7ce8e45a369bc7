// The mouth meter: how far a voice opens the mouth, the clip's and the microphone's alike.
#include "mouth.h"

#include "options.h"

#include <cstdlib>

int mouthpeak(const Uint8 *audio, int length, int position) {
    int m = 0;
    if (2LL * position >= length) return m;
    for (int i = 0; i < 50; i++) {
        long long k = (long long)position - i;
        // Values before the start of the clip, and a last value cut short by an odd byte
        // length, count as silence.
        if (k < 0 || 2 * k + 1 >= length) continue;
        Sint16 value = (Sint16)(audio[2 * k] | audio[2 * k + 1] << 8);
        if (std::abs((int)value) > m) m = std::abs((int)value);
    }
    return m;
}

float mouthfactor(int peak, float sensitivity, int threshold) {
    if (peak <= threshold) return 0;
    return peak * sensitivity / 6000;
}

Gate gate;

bool gateshut() {
    return gate.muted || (gate.pushtotalk && !gate.talking);
}

float mouth(int peak) {
    return mouthfactor(peak, options.sensitivity, options.threshold);
}
