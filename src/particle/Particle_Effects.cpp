/*
 * Turns a request for a simple effect into bursts of particles, by writing settings into a fixed
 * pool of particle types and then creating particles of them in the given system.
 * SimpleEffect_Create makes sure the pool exists, packs its arguments and the time scale into an
 * Effect, and hands that to the helper for the kind. Settings are rewritten on each call because
 * they depend on the game's speed at that moment. The pool and the two shared systems are made on
 * first need, and stay in use until SimpleEffect_Forget drops their ids.
 */
#include "particle/Particle_Effects.h"

#include <cmath>

#include "base/Common.h"
#include "particle/Particle_Main.h"
#include "room/Layer_Record.h"
#include "room/Room_Main.h"
#include "platform/Timing.h"
#include "platform/RunState.h"

int32_t g_SimpleEffectSystemBelow = -1;
int32_t g_SimpleEffectSystemAbove = -1;

namespace {

constexpr float kBelowDepth = 50;
constexpr float kAboveDepth = -15000;
constexpr int32_t kShapeLine = 3, kShapeStar = 4, kShapeRing = 6, kShapeFlare = 8, kShapeSpark = 9, kShapeExplosion = 10, kShapeSnow = 13;
// The first of each kind's types: two per size for kind 0, three for each
// of kinds 1 to 9, one each for 10 and 11.
constexpr int32_t kFirstType[12] = {0, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 34};

// Type ids, indexed through kFirstType plus the size class; the last entry used is 34, so the
// array needs at least 35. They mean something only while s_typesMade is true.
int32_t s_effectTypes[kSimpleEffectTypeCount];
bool s_typesMade = false;

// [n / S]: a count of steps at 30 a second, at the game's speed, rounded
// to the nearest (halves to even).
int32_t Steps(double n, double s) { return int32_t(std::nearbyint(n / s)); }

// One call: the system, the place, the size class (0 to 2), the colour and
// the count scale S.
struct Effect {
    int32_t system;
    float x, y;
    // Indexes the three-entry tables of the helpers, so it must already be 0, 1 or 2 here.
    int32_t size;
    uint32_t colour;
    // At most 1. Per-step amounts are multiplied by it and lifetimes divided by it, so an effect
    // covers the same ground in the same time at a higher speed: with 0.5, 10 steps at 4 pixels
    // become 20 steps at 2.
    double s;
};

void Life(int32_t type, double a, double b, double s) { ParticleType_SetLife(type, Steps(a, s), Steps(b, s)); }

void Spin(int32_t type) { ParticleType_SetOrientation(type, 0, 360, 0, 0, false); }

// Two bursts at one point: 20 fragments in the caller's colour that fly out and slow down, then a
// single black puff that grows in place. Kind 0 uses a pair of types per size, so size 2 takes
// entries 4 and 5.
void Explosion(const Effect& e)
{
    static const float kSize[3] = {0.1f, 0.3f, 0.4f};
    static const float kDebrisIncr[3] = {0.05f, 0.1f, 0.2f};
    static const float kSmokeIncr[3] = {0.1f, 0.2f, 0.4f};
    static const float kSpeed[3] = {2, 4, 7};
    static const float kSlowing[3] = {-0.1f, -0.18f, -0.2f};
    static const int32_t kDebrisLife[3][2] = {{10, 15}, {12, 17}, {15, 20}};
    static const int32_t kSmokeLife[3] = {15, 17, 20};
    const float s = float(e.s);
    const int32_t debris = s_effectTypes[2 * e.size], smoke = s_effectTypes[2 * e.size + 1];
    ParticleType_SetShape(debris, kShapeExplosion);
    ParticleType_SetSize(debris, 3, kSize[e.size], kSize[e.size], kDebrisIncr[e.size] * s, 0);
    Spin(debris);
    ParticleType_SetDirection(debris, 0, 360, 0, 0);
    ParticleType_SetSpeed(debris, kSpeed[e.size] * s, kSpeed[e.size] * s, kSlowing[e.size] * s, 0);
    ParticleType_SetAlpha2(debris, 0.6f, 0);
    Life(debris, kDebrisLife[e.size][0], kDebrisLife[e.size][1], e.s);
    ParticleSystem_CreateParticlesColour(e.system, e.x, e.y, debris, e.colour, 20);
    ParticleType_SetShape(smoke, kShapeExplosion);
    ParticleType_SetSize(smoke, 3, kSize[e.size], kSize[e.size], kSmokeIncr[e.size] * s, 0);
    Spin(smoke);
    ParticleType_SetAlpha2(smoke, 0.8f, 0);
    Life(smoke, kSmokeLife[e.size], kSmokeLife[e.size], e.s);
    ParticleSystem_CreateParticlesColour(e.system, e.x, e.y, smoke, 0, 1);
}

// One particle that starts at size 0 and grows while it fades. The large ring gains 0.4 a step for
// 18 to 20 steps, ending at about 7.2 to 8; at half scale it gains 0.2 for 36 to 40 steps and ends
// the same.
void RingOrEllipse(const Effect& e, bool ellipse)
{
    static const float kRingIncr[3] = {0.15f, 0.25f, 0.4f};
    static const float kEllipseIncr[3] = {0.2f, 0.35f, 0.6f};
    static const int32_t kLife[3][2] = {{10, 12}, {13, 15}, {18, 20}};
    const int32_t type = s_effectTypes[kFirstType[ellipse ? 2 : 1] + e.size];
    ParticleType_SetShape(type, kShapeRing);
    ParticleType_SetAlpha2(type, 1, 0);
    ParticleType_SetSize(type, 3, 0, 0, (ellipse ? kEllipseIncr : kRingIncr)[e.size] * float(e.s), 0);
    if (ellipse) ParticleType_SetScale(type, 1, 0.5f);
    Life(type, kLife[e.size][0], kLife[e.size][1], e.s);
    ParticleSystem_CreateParticlesColour(e.system, e.x, e.y, type, e.colour, 1);
}

void Firework(const Effect& e)
{
    static const float kTop[3] = {3, 6, 8};
    static const int32_t kLife[3][2] = {{15, 25}, {20, 30}, {30, 40}};
    static const float kGravity[3] = {0.1f, 0.15f, 0.17f};
    static const int32_t kCount[3] = {75, 150, 250};
    const float s = float(e.s);
    // One type for every size.
    const int32_t type = s_effectTypes[kFirstType[3] + 1];
    ParticleType_SetShape(type, kShapeFlare);
    ParticleType_SetSize(type, 3, 0.1f, 0.2f, 0, 0);
    // The wide range of speeds fills the burst from the centre outwards; one common speed would
    // give a hollow ring.
    ParticleType_SetSpeed(type, 0.5f * s, kTop[e.size] * s, 0, 0);
    ParticleType_SetDirection(type, 0, 360, 0, 0);
    ParticleType_SetAlpha2(type, 1, 0.4f);
    Life(type, kLife[e.size][0], kLife[e.size][1], e.s);
    ParticleType_SetGravity(type, kGravity[e.size] * s, 270);
    ParticleSystem_CreateParticlesColour(e.system, e.x, e.y, type, e.colour, kCount[e.size]);
}

void Smoke(const Effect& e, bool rising)
{
    static const float kSize[3][2] = {{0.2f, 0.4f}, {0.4f, 0.7f}, {0.4f, 1}};
    static const float kSpeed[3][2] = {{3, 4}, {5, 6}, {6, 7}};
    static const int32_t kLife[3] = {25, 30, 50};
    static const int32_t kCount[3] = {6, 11, 16};
    static const int32_t kHalf[3] = {5, 15, 30};
    const float s = float(e.s);
    const int32_t type = s_effectTypes[kFirstType[rising ? 5 : 4] + e.size];
    ParticleType_SetShape(type, kShapeExplosion);
    ParticleType_SetSize(type, 3, kSize[e.size][0], kSize[e.size][1], -0.01f * s, 0);
    ParticleType_SetAlpha2(type, 0.4f, 0);
    if (rising) {
        ParticleType_SetSpeed(type, kSpeed[e.size][0] * s, kSpeed[e.size][1] * s, 0, 0);
        ParticleType_SetDirection(type, 90, 90, 0, 0);
    }
    Life(type, kLife[e.size], kLife[e.size], e.s);
    // Puffs are scattered over a square of side 2h around the point, made one at a time since each
    // needs its own place. The vertical offset is drawn before the horizontal one, so swapping the
    // two lines changes the picture for a given random seed.
    const int32_t h = kHalf[e.size];
    for (int32_t n = 0; n < kCount[e.size]; ++n) {
        const int32_t j = int32_t(Random_IntBelow(2 * h));
        const int32_t i = int32_t(Random_IntBelow(2 * h));
        ParticleSystem_CreateParticlesColour(e.system, e.x - float(h) + float(i), e.y - float(h) + float(j), type, e.colour, 1);
    }
}

void Glow(const Effect& e, int32_t kind, int32_t shape)
{
    // The small star's maximum lies below its minimum, so it is always 0.4.
    static const float kSmall[2] = {0.4f, 0.4f};
    static const float kSmallStar[2] = {0.4f, 0.3f};
    // The first entry is not read: size 0 takes its range from the small tables instead.
    static const float kSize[3] = {0, 0.75f, 1.2f};
    // Matched to kSize and kLife so that the particle shrinks to nothing just as its life ends:
    // 0.75 - 25 * 0.03 = 0 and 1.2 - 30 * 0.04 = 0, and for the small size 0.4 - 20 * 0.02 = 0.
    // Change one table and the others must follow.
    static const float kIncr[3] = {-0.02f, -0.03f, -0.04f};
    static const int32_t kLife[3] = {20, 25, 30};
    const int32_t type = s_effectTypes[kFirstType[kind] + e.size];
    const float* small = shape == kShapeStar ? kSmallStar : kSmall;
    const float low = e.size == 0 ? small[0] : kSize[e.size];
    const float high = e.size == 0 ? small[1] : kSize[e.size];
    ParticleType_SetShape(type, shape);
    ParticleType_SetSize(type, 3, low, high, kIncr[e.size] * float(e.s), 0);
    Spin(type);
    Life(type, kLife[e.size], kLife[e.size], e.s);
    ParticleSystem_CreateParticlesColour(e.system, e.x, e.y, type, e.colour, 1);
}

void Cloud(const Effect& e)
{
    static const float kSize[3] = {2, 4, 8};
    const int32_t type = s_effectTypes[kFirstType[9] + e.size];
    ParticleType_SetShape(type, kShapeExplosion);
    ParticleType_SetSize(type, 3, kSize[e.size], kSize[e.size], 0, 0);
    ParticleType_SetScale(type, 1, 0.5f);
    // Fades in from nothing and out again, so a cloud neither pops up nor vanishes abruptly.
    ParticleType_SetAlpha3(type, 0, 0.3f, 0);
    Life(type, 100, 100, e.s);
    ParticleSystem_CreateParticlesColour(e.system, e.x, e.y, type, e.colour, 1);
}

// Rain and snow fall over 1.2 times the running room's width from its left
// edge (snow from 60 pixels left of it); x and y are not used.
void Weather(const Effect& e, bool snow)
{
    static const int32_t kRain[3] = {2, 5, 9};
    static const int32_t kSnow[3] = {1, 3, 7};
    // Without a running room there is no width or height to spread the particles over, so nothing
    // is made.
    if (g_RunRoom == nullptr) return;
    const float s = float(e.s);
    const double width = g_RunRoom->m_width;
    const double height = g_RunRoom->m_height;
    // One type per kind is enough, because size changes only the number of particles.
    const int32_t type = s_effectTypes[kFirstType[snow ? 11 : 10]];
    if (snow) {
        ParticleType_SetShape(type, kShapeSnow);
        ParticleType_SetSize(type, 3, 0.1f, 0.25f, 0, 0);
        ParticleType_SetAlpha1(type, 0.6f);
        Spin(type);
        ParticleType_SetSpeed(type, 2.5f * s, 3 * s, 0, 0);
        ParticleType_SetDirection(type, 240, 300, 0, 20);
        Life(type, height * 0.5, height * 0.5, e.s);
    } else {
        ParticleType_SetShape(type, kShapeLine);
        ParticleType_SetSize(type, 3, 0.2f, 0.3f, 0, 0);
        ParticleType_SetOrientation(type, 0, 0, 0, 0, true);
        ParticleType_SetSpeed(type, 7 * s, 7 * s, 0, 0);
        ParticleType_SetDirection(type, 260, 260, 0, 0);
        ParticleType_SetAlpha1(type, 0.4f);
        // Life follows the room's height so that drops reach the bottom: in a room 1000 high, 200
        // steps at 7 pixels cover 1400. Snow gets 500 steps at 2.5 to 3, which leaves room for its
        // slanted fall.
        Life(type, height * 0.2, height * 0.2, e.s);
    }
    const int32_t count = (snow ? kSnow : kRain)[e.size];
    for (int32_t n = 0; n < count; ++n) {
        const double r1 = Random_Real(1);
        const double r2 = Random_Real(20);
        const float x = float(width * (r1 * 1.2)) - (snow ? 60.0f : 0.0f);
        // Starts 10 to 30 pixels above the room's top edge, so particles drift into view instead
        // of appearing in it.
        ParticleSystem_CreateParticlesColour(e.system, x, float(r2 - 30), type, e.colour, 1);
    }
}

// Keeps a system that still exists, its depth untouched, and otherwise makes a new one. A shared
// system that was destroyed is therefore replaced at the next call, under an id that may differ.
int32_t MakeGlobalSystem(int32_t id, float depth)
{
    if (ParticleSystem_Exists(id)) return id;
    const int32_t made = ParticleSystem_CreateOnLayer(-1, true, -1);
    ParticleSystem_SetDepth(made, depth);
    return made;
}

} // namespace

// Cheap to repeat: the systems are checked on each call, the types made once until
// SimpleEffect_Forget. Call it before reading either global id to pass to SimpleEffect_Create,
// whose own call comes after its arguments were evaluated.
void SimpleEffect_EnsureResources()
{
    g_SimpleEffectSystemBelow = MakeGlobalSystem(g_SimpleEffectSystemBelow, kBelowDepth);
    g_SimpleEffectSystemAbove = MakeGlobalSystem(g_SimpleEffectSystemAbove, kAboveDepth);
    if (s_typesMade) return;
    s_typesMade = true;
    for (int32_t& type : s_effectTypes) type = ParticleType_Create();
}

// The factor from 30 steps a second to the game's speed. The set speed counts while the measured
// one keeps near it, otherwise the measured one: set 60 and measured 55 give 30 / 60 = 0.5, but
// measured 40 gives 30 / 40 = 0.75. At 30 or below it is 1, which also keeps a measured 0 out of
// the division.
double SimpleEffect_CountScale()
{
    const int32_t speed = int32_t(Timing_GetFPS(&g_GameTiming));
    const int32_t measured = g_FPS;
    if (speed <= 30 || measured <= 30) return 1;
    return double(speed) / double(measured) < 1.2 ? 30.0 / speed : 30.0 / measured;
}

void SimpleEffect_Create(int32_t system, int32_t kind, float x, float y, int32_t size, uint32_t colour)
{
    SimpleEffect_EnsureResources();
    // Sizes other than 0 and 2 become 1, so a size of 7 or -3 gives a medium effect and the table
    // lookups stay in range.
    const Effect e{system, x, y, size == 0 || size == 2 ? size : 1, colour, SimpleEffect_CountScale()};
    switch (kind) {
    case 0: return Explosion(e);
    case 1: return RingOrEllipse(e, false);
    case 2: return RingOrEllipse(e, true);
    case 3: return Firework(e);
    case 4: return Smoke(e, false);
    case 5: return Smoke(e, true);
    case 6: return Glow(e, kind, kShapeStar);
    case 7: return Glow(e, kind, kShapeSpark);
    case 8: return Glow(e, kind, kShapeFlare);
    case 9: return Cloud(e);
    case 10: return Weather(e, false);
    case 11: return Weather(e, true);
    default: return;
    }
}

// Empties the two shared systems but keeps them and their ids; effect systems belonging to layers
// are not touched.
void SimpleEffect_Clear()
{
    ParticleSystem_ClearParticles(g_SimpleEffectSystemBelow);
    ParticleSystem_ClearParticles(g_SimpleEffectSystemAbove);
}

// The layer's own effect system, made on first use and again if it has gone, with its id kept on
// the layer. The layer must not be null.
int32_t SimpleEffect_LayerSystem(CLayer* layer)
{
    if (!ParticleSystem_Exists(layer->m_effectSystemId)) layer->m_effectSystemId = ParticleSystem_CreateOnLayer(layer->m_id, false, -1);
    return layer->m_effectSystemId;
}

// Drops the ids without destroying anything, so it belongs where the particle types and systems
// themselves are freed. The next SimpleEffect_EnsureResources then makes new ones instead of using
// stale type ids.
void SimpleEffect_Forget()
{
    s_typesMade = false;
    g_SimpleEffectSystemBelow = g_SimpleEffectSystemAbove = -1;
}
