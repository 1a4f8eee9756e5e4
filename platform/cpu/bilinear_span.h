// Inside the CPU device: bilinear samples of one texture level at a span of places, the work
// most of a frame's pixels need. Places are kept in 1/256 of a texel, so that the weights are
// 8-bit fractions (as a GPU's are) and the blend runs in 16-bit integers, in 1/128 of a level;
// on x86-64 processors with AVX2 it runs eight places (two channels in each word) at a time in
// vector instructions, elsewhere in plain loops, with the same arithmetic and so the same
// results.
#pragma once

#include <cstdint>

#include "platform/cpu/cpu_program.h"
#include "platform/d3d9/d3d9.h"

namespace kestravo {

// One level of a texture with a sampler's address modes.
struct BilinearSource {
    const std::uint32_t* pixels;  // D3DCOLOR, rows top first, no padding
    int width, height;
    DWORD addressU, addressV;
};

// Fills rgba[ch][i] in 0..1 for the channels asked (bits as CPU_ALL_CHANNELS), at places (u[i],
// v[i]), i < count (at most CPU_SPAN). rgba must have room for CPU_SPAN values: the vector path
// writes whole groups of eight.
void sampleBilinearSpan(const BilinearSource& source, const float* u, const float* v, int count,
                        unsigned channels, float (*rgba)[CPU_SPAN]);
// The plain-loop path alone, whatever the processor (to compare the two).
void sampleBilinearSpanPortable(const BilinearSource& source, const float* u, const float* v,
                                int count, unsigned channels, float (*rgba)[CPU_SPAN]);

// The same samples as blended, in 1/128 of a level (0..32640), for programs that go on in
// integers (sampleBilinearSpan's value is this one times 1 / (255 x 128)).
void sampleBilinearSpan(const BilinearSource& source, const float* u, const float* v, int count,
                        unsigned channels, std::uint16_t (*values)[CPU_SPAN]);
void sampleBilinearSpanPortable(const BilinearSource& source, const float* u, const float* v,
                                int count, unsigned channels, std::uint16_t (*values)[CPU_SPAN]);

// Trilinear samples in 1/128 of a level: those of level near (the larger) moved towards those of
// level far by weight in 1/32768 (0..32767), near + ((far - near) weight + 16384) / 32768 rounded
// down, as the bilinear blend rounds; both levels of a group of places are sampled together.
void sampleTrilinearSpan(const BilinearSource& near, const BilinearSource& far, int weight,
                         const float* u, const float* v, int count, unsigned channels,
                         std::uint16_t (*values)[CPU_SPAN]);
void sampleTrilinearSpanPortable(const BilinearSource& near, const BilinearSource& far, int weight,
                                 const float* u, const float* v, int count, unsigned channels,
                                 std::uint16_t (*values)[CPU_SPAN]);

// The same as floats (0..1), with a weight of level far at each place (between[i], 0..1):
// near + (far - near) between[i], in floats, each level's sample as sampleBilinearSpan gives it.
void sampleTrilinearSpan(const BilinearSource& near, const BilinearSource& far,
                         const float* between, const float* u, const float* v, int count,
                         unsigned channels, float (*rgba)[CPU_SPAN]);
void sampleTrilinearSpanPortable(const BilinearSource& near, const BilinearSource& far,
                                 const float* between, const float* u, const float* v, int count,
                                 unsigned channels, float (*rgba)[CPU_SPAN]);

// A texel index moved into 0..size-1 by an address mode (GL's repeat, mirrored repeat and
// clamp to edge).
int addressTexel(int i, int size, DWORD mode);

}  // namespace kestravo
