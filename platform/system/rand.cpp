/*
 * One 32-bit state shared by srand and rand; unsigned arithmetic wraps modulo 2^32 each step.
 */
#include "platform/system/rand.h"

#include <cstdint>

namespace kestravo {

namespace {
std::uint32_t randState = 1;
}

void srand(unsigned int seed) {
    randState = seed;
}

int rand() {
    randState = randState * 214013u + 2531011u;
    return static_cast<int>((randState >> 16) & 0x7fffu);
}

}  // namespace kestravo
