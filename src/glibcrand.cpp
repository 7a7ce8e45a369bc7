// The rand of the builds on other C libraries (the page's, Windows'): the sequence of glibc's,
// which the Linux build uses, so that the Space key kicks the figure there as on Linux. The
// program never seeds it: this is the sequence of seed 1.
#include <cstdint>
#include <cstdlib>

// glibc's additive feedback generator: r[i] = r[i - 31] + r[i - 3] modulo 2^32, its first 31
// values a Lehmer sequence from the seed, the first 344 values kept back; each output is a
// value without its lowest bit.
int rand() {
    static uint32_t r[34]; // the last 34 values, r[i] at i % 34
    static int i = 0;
    if (i == 0) {
        r[0] = 1;
        for (i = 1; i < 31; i++) r[i] = (uint32_t)(16807 * (int64_t)r[i - 1] % 2147483647);
        for (; i < 34; i++) r[i] = r[i - 31];
        for (; i < 344; i++) r[i % 34] = r[(i - 31) % 34] + r[(i - 3) % 34];
    }
    uint32_t value = r[(i - 31) % 34] + r[(i - 3) % 34];
    r[i % 34] = value;
    i = i % 34 + 35; // the next index, kept small: only its remainder matters
    return (int)(value >> 1);
}
