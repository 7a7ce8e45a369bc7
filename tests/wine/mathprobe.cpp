// Prints what the figure's motion takes from the C library's maths, for the wine test to compare
// the Windows build with the Linux one: the kicks of 20,000 Space presses (sinrand of rand), the
// sway's noise for 20,000 segments and the sine and cosine of the angles a part turns through,
// each as the float the program keeps, in hexadecimal.
#include "figure.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static unsigned bits(float f) {
    unsigned u;
    memcpy(&u, &f, sizeof u);
    return u;
}

int main(int, char *[]) {
    for (int i = 0; i < 20000; i++) printf("kick %d %08x\n", i, bits(sinrand(rand())));
    for (int c = 0; c < 20000; c++) printf("sway %d %08x\n", c, bits(sinrand(c)));
    for (int k = -40000; k <= 40000; k++) {
        float a = k * 0.0005f; // [-20, 20]: a global angle and the sums that lead to one
        float s = sin((double)-a), c = cos((double)a);
        printf("turn %d %08x %08x\n", k, bits(s), bits(c));
    }
    return 0;
}
