// The simple effects: twelve ready-made particle effects (explosion, ring,
// ellipse, firework, smoke, rising smoke, star, spark, flare, cloud, rain,
// snow) on a fixed set of 35 particle types, which every call sets up again
// for its kind and size. Two global systems carry the effects drawn below
// (depth 50) and above (depth -15000) everything; a layer carries its own.
// Timings are written for 30 steps a second and scaled to the game's speed.
#pragma once

#include <cstdint>

struct CLayer;

inline constexpr int32_t kSimpleEffectTypeCount = 35;

// The ids of the two global systems, -1 until first made.
extern int32_t g_SimpleEffectSystemBelow;
extern int32_t g_SimpleEffectSystemAbove;

// Makes the global systems that do not exist and, once, the 35 types.
void SimpleEffect_EnsureResources();
// The effect of the kind (0 to 11; others do nothing) at (x, y) in the
// system; size 0 small, 2 large, anything else medium.
void SimpleEffect_Create(int32_t system, int32_t kind, float x, float y, int32_t size, uint32_t colour);
// The factor speeds and size changes are scaled by (lives by its inverse).
double SimpleEffect_CountScale();
// Removes the particles of the two global systems.
void SimpleEffect_Clear();
// The effect system of the layer, made when it has none.
int32_t SimpleEffect_LayerSystem(CLayer* layer);
// Every type is gone, and the systems with them (the runtime's start and
// shutdown): the next effect makes its types and systems again, so a
// script's system that takes a freed id is never used for effects.
void SimpleEffect_Forget();
