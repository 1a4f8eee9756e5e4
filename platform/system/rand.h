// The random generator of the Microsoft C runtime. Every random choice of the show goes
// through it, in a fixed order, so that a run is reproducible from its seed.
#pragma once

namespace kestravo {

constexpr int RAND_MAX_VALUE = 32767;

// Seeds the generator (the runtime starts as if seeded with 1).
void srand(unsigned int seed);

// Next value, 0..32767: state = state * 214013 + 2531011, result = bits 16..30 of the state.
int rand();

}  // namespace kestravo
