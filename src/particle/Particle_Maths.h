// Sines, cosines and arctangents of whole batches of floats, eight at a
// time, for the particle update (three of them per particle and step).
//
// Accuracy, against the C library's float functions (the test sweeps it):
//   - Particle_SinCos: within 2 units in the last place of sinf and cosf
//     wherever the result is at least 2^-20 in magnitude, and within 2^-43
//     of them below that, for |x| up to 8192; larger and non-finite
//     arguments are handed to the library, whose results they get exactly;
//   - Particle_Atan2: within 2 units in the last place of atan2f for finite
//     y and finite non-zero x (signed zeros of y included); other lanes are
//     handed to the library.
// The particles only move and draw by these numbers; nothing stored or
// compared depends on their last bits.
#pragma once

#include <cstdint>

// Each works on n lanes from the start of its arrays, n a multiple of 4;
// the outputs may not overlap the inputs.
void Particle_SinCos(const float* x, float* sines, float* cosines, int32_t n);
void Particle_Atan2(const float* y, const float* x, float* angles, int32_t n);
