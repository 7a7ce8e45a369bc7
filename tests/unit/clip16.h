// Test data for the meters: 16-bit values as the little-endian bytes a clip or a capture holds.
#pragma once

#include <SDL.h>

#include <vector>

// Sized exactly, so that a stray read shows under the sanitizers.
inline std::vector<Uint8> clip16(const std::vector<int> &values) {
    std::vector<Uint8> bytes;
    for (int v : values) {
        bytes.push_back((Uint8)(v & 0xFF));
        bytes.push_back((Uint8)((v >> 8) & 0xFF));
    }
    return bytes;
}
