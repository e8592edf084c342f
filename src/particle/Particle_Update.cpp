// Spawning particles and the per-step update: ageing with step and death
// children, movement with gravity and wiggles, size, colour, alpha and
// frame, and the emitters' delay and interval timers.
//
// Random numbers are drawn in a fixed order (a run repeats from its seed):
// a range whose maximum is not above its minimum draws nothing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Colour.h"
#include "base/Common.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "debug/Profiler.h"
#include "particle/Particle_Main.h"
#include "particle/Particle_Maths.h"
#include "platform/Console.h"
#include "platform/Timing.h"
#include "platform/RunState.h"
#include "sprite/Sprite_Main.h"

namespace {

constexpr int32_t kEntryHeadroom = 100;
constexpr uint32_t kStartFrames = 10000;
constexpr uint32_t kSeeds = 100000;
// Particles per pixel of a relative emitter's region.
constexpr float kRelativeDensity = 0.00003f;

// Particles move and change a batch at a time: each step of the movement
// runs over the whole batch before the next, so that the maths calls of
// one particle need not wait for those of the one before.
constexpr int32_t kBatch = kParticleLanes;

// Four 32-bit words, the baseline's register, for the walks over whole
// fields: a lane is all ones where a comparison holds.
typedef int32_t Words __attribute__((vector_size(16)));
typedef uint32_t Unsigned __attribute__((vector_size(16)));
constexpr size_t kWords = 4;

template <class T>
inline Words LoadWords(const T* at)
{
    static_assert(sizeof(T) == 4);
    Words w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

inline bool AnyLane(Words w) { return (w[0] | w[1] | w[2] | w[3]) != 0; }

// Whether any of the n words from `at` on differs from the first.
template <class T>
bool AnyDiffers(const T* at, size_t n)
{
    const size_t whole = n / kWords * kWords;
    const Words first = Words{} + int32_t(at[0]);
    Words differs = {};
    for (size_t k = 0; k < whole; k += kWords) differs |= LoadWords(at + k) != first;
    bool any = AnyLane(differs);
    for (size_t k = whole; k < n; ++k) any |= at[k] != at[0];
    return any;
}

float Pick(float a, float b)
{
    const double range = double(b) - double(a);
    return range > 0 ? float(double(a) + Random_Real(1) * range) : a;
}

int32_t PickLife(int32_t a, int32_t b)
{
    const double range = double(b) - double(a);
    return range > 0 ? int32_t(double(a) + Random_Real(1) * range) : a;
}

void GrowStore(CParticleEmitter* emitter, int32_t n)
{
    if (size_t(emitter->count) + size_t(n) < emitter->particles.Size()) return;
    emitter->particles.Resize(size_t(emitter->count) + size_t(n) + kEntryHeadroom);
}

// One child in |n| for a negative number, n children for a positive one.
int32_t ChildCount(int32_t n)
{
    if (n > 0) return n;
    if (n < 0) return int32_t(Random_Real(1) * double(-int64_t(n))) == 0 ? 1 : 0;
    return 0;
}

uint32_t BirthColour(const CParticleStore& s, size_t i)
{
    switch (s.colorMode[i]) {
    case 3: {
        const int32_t r = Real_TruncInt32(Particle_Sample(float(s.color1[i]), float(s.color2[i]), 0));
        const int32_t g = Real_TruncInt32(Particle_Sample(float(s.color3[i]), float(s.color4[i]), 0));
        const int32_t b = Real_TruncInt32(Particle_Sample(float(s.color5[i]), float(s.color6[i]), 0));
        return Colour_MakeRGB8(r, g, b);
    }
    case 4: {
        const float h = float(Real_TruncInt32(Particle_Sample(float(s.color1[i]), float(s.color2[i]), 0)));
        const float sat = float(Real_TruncInt32(Particle_Sample(float(s.color3[i]), float(s.color4[i]), 0)));
        const float v = float(Real_TruncInt32(Particle_Sample(float(s.color5[i]), float(s.color6[i]), 0)));
        return HSV_ToColour(HSV_Set(h, sat, v));
    }
    case 5: return Colour_Merge(s.color1[i], s.color2[i], float(Random_Real(1)));
    case 0:
    case 1:
    case 2: return s.color1[i];
    default: return s.color[i];
    }
}

// min(limit, v) as fmin gives it: NaN gives the limit.
float AtMost(float limit, float v) { return v <= limit ? v : limit; }

void UpdateColour(CParticleStore& s, size_t i)
{
    if (s.age[i] <= 0 || s.life[i] <= 0) {
        s.color[i] = BirthColour(s, i);
        return;
    }
    const float lived = float(s.age[i]) / float(s.life[i]);
    switch (s.colorMode[i]) {
    case 0: s.color[i] = s.color1[i]; break;
    case 1: s.color[i] = Colour_Merge(s.color1[i], s.color2[i], AtMost(1.0f, lived)); break;
    case 2: {
        const float t = AtMost(2.0f, 2 * lived);
        s.color[i] = t < 1 ? Colour_Merge(s.color1[i], s.color2[i], t) : Colour_Merge(s.color2[i], s.color3[i], t - 1);
        break;
    }
    default: break;
    }
}

// The colour a merge over the life gave last and what it was made from:
// particles born together share their age, life and colours, so that one
// merge serves them all.
struct MergeMemo {
    int32_t mode = -1, age = 0, life = 0;
    uint32_t colour1 = 0, colour2 = 0, colour3 = 0;
    uint32_t colour = 0;
};

void UpdateColour(CParticleStore& s, size_t i, MergeMemo& memo)
{
    const int32_t mode = s.colorMode[i], age = s.age[i], life = s.life[i];
    if ((mode != 1 && mode != 2) || age <= 0 || life <= 0) {
        UpdateColour(s, i);
        return;
    }
    if (memo.mode == mode && memo.age == age && memo.life == life && memo.colour1 == s.color1[i] && memo.colour2 == s.color2[i] &&
        memo.colour3 == s.color3[i]) {
        s.color[i] = memo.colour;
        return;
    }
    UpdateColour(s, i);
    memo = {mode, age, life, s.color1[i], s.color2[i], s.color3[i], s.color[i]};
}

// Whether the n particles from entry `at` on were born together: one age,
// life, colour mode and colours.
bool BornTogether(const CParticleStore& s, size_t at, size_t n)
{
    const auto same = [&](const auto& array) { return !AnyDiffers(array.data() + at, n); };
    return same(s.age) && same(s.life) && same(s.colorMode) && same(s.color1) && same(s.color2) && same(s.color3);
}

// The colours of the n particles from entry `at` on; particles born
// together take the first one's.
void UpdateColours(CParticleStore& s, size_t at, size_t n)
{
    MergeMemo merged;
    if (n > 1 && (s.colorMode[at] == 1 || s.colorMode[at] == 2) && BornTogether(s, at, n)) {
        UpdateColour(s, at, merged);
        std::fill_n(s.color.data() + at + 1, n - 1, s.color[at]);
        return;
    }
    for (size_t i = at; i < at + n; ++i) UpdateColour(s, i, merged);
}

// The type a run of particles has, looked up once per run.
struct TypeCache {
    int32_t index = -2;
    const CParticleType* type = nullptr;
};

const CParticleType* CachedType(TypeCache& cache, int32_t index)
{
    if (index != cache.index) {
        cache.index = index;
        cache.type = ParticleType_Get(index);
    }
    return cache.type;
}

// Ages one particle and makes its children; false when it died. A child
// of this pass (it is visited in it) whose death would make children of its
// own type makes none before the next pass, so that a type that dies into
// itself at a life of 0 or 1 cannot loop for ever.
// (The children go to the end of the store, which may move its arrays.)
bool Age(CParticleSystem* system, CParticleEmitter* emitter, size_t i, bool bornInPass, TypeCache& types)
{
    CParticleStore& s = emitter->particles;
    const int32_t own = s.type[i];
    const CParticleType* type = CachedType(types, own);
    if (++s.age[i] >= s.life[i]) {
        if (type != nullptr && !(bornInPass && type->death_type == own))
            ParticleEmitter_AddParticles(system, emitter, s.x[i], s.y[i], type->death_type, ChildCount(type->death_number), false, 0);
        return false;
    }
    if (type == nullptr) return true;
    const int32_t children = ChildCount(type->step_number);
    if (children == 0) return true;
    if (type->step_type == own) {
        RaiseScriptError("Error: a particle cannot spawn another of the same type");
        return true;
    }
    ParticleEmitter_AddParticles(system, emitter, s.x[i], s.y[i], type->step_type, children, false, 0);
    return true;
}


// A type as the movement and appearance read it, looked up once per run of
// particles of one type; the gravity's direction is turned into its
// components once.
struct MoveLook {
    int32_t index = -2;
    const CParticleType* type = nullptr;
    float gravityX = 0, gravityY = 0; // cos and sin of the gravity's direction, times its amount
    const CSprite* sprite = nullptr;  // null unless it has a frame
};

void LookUp(MoveLook& look, int32_t index)
{
    look.index = index;
    look.type = ParticleType_Get(index);
    if (look.type == nullptr) return;
    const float g = look.type->grav_dir * kParticleToRadians;
    look.gravityX = std::cos(g) * look.type->grav_amount;
    look.gravityY = std::sin(g) * look.type->grav_amount;
    const CSprite* sprite = Sprite_Get(look.type->sprite);
    look.sprite = sprite != nullptr && sprite->m_numb >= 1 ? sprite : nullptr;
}

// The batch being moved (the update runs on the main thread only).
ParticleLanes s_batch;

// The n particles from entry `from` into the lanes.
void Gather(const CParticleStore& s, size_t from, int32_t n)
{
    ParticleLanes& l = s_batch;
    const auto in = [&](auto* lanes, const auto& array) { std::copy_n(array.data() + from, n, lanes); };
    in(l.x, s.x), in(l.y, s.y), in(l.speed, s.speed), in(l.direction, s.direction), in(l.angle, s.angle);
    in(l.xsize, s.xsize), in(l.ysize, s.ysize), in(l.age, s.age), in(l.life, s.life), in(l.seed, s.seed);
}

// The moved lanes [first, first + n) back into their particles (lane k is
// entry from + k), with their colours.
void Scatter(CParticleStore& s, size_t from, int32_t first, int32_t n, bool gravity)
{
    const ParticleLanes& l = s_batch;
    const size_t at = from + size_t(first);
    const auto out = [&](auto& array, const auto* lanes) { std::copy_n(lanes + first, n, array.data() + at); };
    out(s.x, l.x), out(s.y, l.y), out(s.speed, l.speed), out(s.angle, l.angle);
    out(s.xsize, l.xsize), out(s.ysize, l.ysize), out(s.alpha, l.alpha);
    out(s.direction, gravity ? l.heading : l.direction);
    UpdateColours(s, at, size_t(n));
}

void AdvanceFrame(CParticleStore& s, size_t i, const CParticleType* t, const CSprite* sprite)
{
    const bool skeleton = sprite->m_kind == SPRITE_KIND_SKELETON;
    if (!t->animate) {
        s.frame[i] = float(s.startFrame[i]);
    } else if (t->stretch) {
        // Skeleton sprites carry no animation of their own in this engine,
        // so their first animation lasts no time.
        const float frames = skeleton ? 0.0f : float(sprite->m_numb);
        s.frame[i] = float(s.startFrame[i]) + float(s.age[i]) * frames / float(s.life[i]);
    } else if (!skeleton) {
        s.frame[i] += 1;
    } else if (const double fps = Timing_GetFPS(&g_GameTiming); fps > 0) {
        s.frame[i] += float(1.0 / fps);
    }
}

// Movement of a run of particles of one type in lanes [first, first + n)
// of the batch (speed, direction and angle increments, gravity, then the
// step along the wiggled direction and speed, which are not kept) and its
// appearance (size, colour, alpha and frame). The particles' numbers are
// worked out a field at a time over the whole run.
void MoveAndAppearRun(CParticleStore& s, size_t from, int32_t first, int32_t n, const MoveLook& look)
{
    const CParticleType& t = *look.type;
    const ParticleMotion motion = {t.speed_incr,  t.dir_incr,    t.ang_incr,    t.grav_amount != 0, look.gravityX,
                                   look.gravityY, t.dir_wiggle,  t.speed_wiggle, t.size_xincr,      t.size_yincr,
                                   t.alpha1,      t.alpha2,      t.alpha3};
    Particle_MoveLanes(s_batch, first, n, motion);
    Scatter(s, from, first, n, motion.gravity);
    if (look.sprite == nullptr) return;
    for (int32_t k = first; k < first + n; ++k) AdvanceFrame(s, from + size_t(k), look.type, look.sprite);
}

// Movement and appearance of the n particles from entry `from`, a run of
// one type at a time, from the last run (the moves of a run may overrun into
// the lanes after it).
void MoveAndAppear(CParticleStore& s, size_t from, int32_t n, MoveLook& look)
{
    Gather(s, from, n);
    const int32_t* types = s.type.data() + from;
    for (int32_t end = n; end > 0;) {
        const int32_t type = types[end - 1];
        int32_t first = end - 1;
        while (first > 0 && types[first - 1] == type) --first;
        if (type != look.index) LookUp(look, type);
        if (look.type != nullptr) MoveAndAppearRun(s, from, first, end - first, look);
        end = first;
    }
}

// The ageing of the particles in [from, end) when none of them dies or
// makes a child: all of one type without step children, none at the end of
// its life. False (and nothing done) otherwise, for the one-by-one ageing.
bool AgeQuietly(CParticleStore& s, size_t from, size_t end, TypeCache& types)
{
    const int32_t own = s.type[from];
    const CParticleType* type = CachedType(types, own);
    if (type == nullptr || type->step_number != 0) return false;
    const int32_t* kinds = s.type.data() + from;
    int32_t* ages = s.age.data() + from;
    const int32_t* lives = s.life.data() + from;
    // Loud lanes: another type, or age + 1 reaching the life (without
    // overflow: age >= life, or age + 1 is the life; the sum wraps).
    const size_t n = end - from, whole = n / kWords * kWords;
    Words loud = {};
    for (size_t k = 0; k < whole; k += kWords) {
        const Words age = LoadWords(ages + k), life = LoadWords(lives + k);
        loud |= (LoadWords(kinds + k) != own) | (age >= life) | ((Words)((Unsigned)age + 1u) == life);
    }
    bool any = AnyLane(loud);
    for (size_t k = whole; k < n; ++k) any |= kinds[k] != own || ages[k] >= lives[k] || uint32_t(ages[k]) + 1u == uint32_t(lives[k]);
    if (any) return false;
    for (size_t k = 0; k < whole; k += kWords) {
        const Words age = LoadWords(ages + k) + 1;
        std::memcpy(ages + k, &age, sizeof age);
    }
    for (size_t k = whole; k < n; ++k) ++ages[k];
    return true;
}

// The survivors of an emitter's walk, kept in their order at the front: the
// particles from `start` to the walk's position live, and go to `kept` on.
struct Survivors {
    int32_t kept = 0;
    int32_t start = 0;
    // Moves the run that ends at `end` down to the kept ones.
    void Close(CParticleStore& s, int32_t end)
    {
        if (start != kept && end > start) s.MoveDown(size_t(start), size_t(end - start), size_t(kept));
        kept += end - start;
    }
};

// The ageing, movement and appearance passes of an emitter, a batch at a
// time, with the same results as one pass after the other: a particle's
// movement and appearance read only what its own ageing wrote (children
// are born where it stood before it moves), only the ageing draws random
// numbers, and the children born in the walk are visited in it. The living
// move to the front in their order; the entries behind the count are room
// for the next ones.
void UpdateParticles(CParticleSystem* system, CParticleEmitter* emitter)
{
    const int32_t bornBefore = emitter->count;
    TypeCache types;
    MoveLook look;
    Survivors living;
    for (int32_t next = 0; next < emitter->count;) {
        const int32_t batch = living.kept;
        const int32_t end = std::min(next + kBatch, emitter->count);
        living.start = next;
        if (AgeQuietly(emitter->particles, size_t(next), size_t(end), types)) {
            next = end;
        } else {
            for (; next < end; ++next) {
                if (Age(system, emitter, size_t(next), next >= bornBefore, types)) continue;
                living.Close(emitter->particles, next);
                living.start = next + 1;
            }
        }
        living.Close(emitter->particles, end);
        MoveAndAppear(emitter->particles, size_t(batch), living.kept - batch, look);
    }
    emitter->count = living.kept;
}

double OneStep(int32_t unit) { return unit == kTimeUnitFrames ? 1.0 : double(float(double(g_StepDeltaTime) * 0.000001)); }

void RunTimers(CParticleSystem* system, int32_t index, CParticleEmitter* e)
{
    if (e->delay > 0) {
        e->delay -= OneStep(e->delay_unit);
        if (e->delay <= 0) ParticleEmitter_Burst(system->id, index, e->parttype, e->number);
        return;
    }
    if (e->mode != kEmitterModeBurst) {
        e->interval -= OneStep(e->interval_unit);
        if (e->interval <= 0) {
            ParticleEmitter_Burst(system->id, index, e->parttype, e->number);
            ParticleEmitter_RollInterval(e);
        }
    }
    if (e->count == 0) e->draining = false;
}

} // namespace

float Particle_Sample(float low, float high, int32_t distribution)
{
    const float range = high - low;
    if (range <= 0) return low;
    if (distribution != 1 && distribution != 2) return float(double(low) + Random_Real(1) * double(range));
    float s;
    do {
        s = float((Random_Real(1) - 0.5) * 6);
    } while (!(std::exp(double(-s * s * 0.5f)) > Random_Real(1)));
    const float w = distribution == 1 ? s + 3 : (s < 0 ? s + 6 : s);
    return low + w * 0.16666667f * range;
}

void ParticleEmitter_AddParticles(CParticleSystem* system, CParticleEmitter* emitter, float x, float y, int32_t type, int32_t n,
                                  bool overrideColour, uint32_t colour)
{
    if (n <= 0) return;
    GrowStore(emitter, n);
    CParticleStore& s = emitter->particles;
    for (int32_t made = 0; made < n; ++made) {
        const CParticleType* t = ParticleType_Get(type);
        if (t == nullptr) return;
        const size_t i = size_t(emitter->count);
        s.x[i] = x;
        s.y[i] = y;
        s.type[i] = type;
        s.speed[i] = Pick(t->speed_min, t->speed_max);
        s.direction[i] = Pick(t->dir_min, t->dir_max);
        s.angle[i] = Pick(t->ang_min, t->ang_max);
        s.life[i] = PickLife(t->life_min, t->life_max);
        s.age[i] = 0;
        s.colorMode[i] = t->color_mode;
        s.color1[i] = t->color1;
        s.color2[i] = t->color2;
        s.color3[i] = t->color3;
        s.color4[i] = t->color4;
        s.color5[i] = t->color5;
        s.color6[i] = t->color6;
        UpdateColour(s, i);
        s.alpha[i] = t->alpha1;
        const float g = float(Random_Real(1));
        s.xsize[i] = t->size_xmin + (t->size_xmax - t->size_xmin) * g;
        s.ysize[i] = t->size_ymin + (t->size_ymax - t->size_ymin) * g;
        s.startFrame[i] = t->random ? int32_t(Random_IntBelow(kStartFrames)) : t->frame;
        s.frame[i] = float(s.startFrame[i]);
        if (system->globalSpace) s.direction[i] += std::atan2(system->matrix[4], system->matrix[0]) * 57.295776f;
        s.seed[i] = int32_t(Random_IntBelow(kSeeds));
        if (overrideColour) {
            s.colorMode[i] = 0;
            s.color1[i] = s.color[i] = colour;
        }
        ++emitter->count;
    }
}

void ParticleEmitter_Emit(CParticleSystem* system, CParticleEmitter* emitter, float x0, float y0, float width, float height, int32_t shape,
                          int32_t distribution, int32_t type, float number)
{
    float n = emitter->relative ? width * height * number * kRelativeDensity : number;
    if (n < 0) {
        // One in the whole part of -n; between -1 and 0 there is no whole
        // number to draw below, and nothing is emitted.
        const int32_t whole = Real_TruncInt32(-n);
        if (whole <= 0 || Random_IntBelow(whole) != 0) return;
        n = 1;
    }
    int32_t k = Real_TruncInt32(n);
    const float fraction = n - float(k);
    if (fraction > 0 && Random_Real(1) <= fraction) ++k;
    if (k <= 0) return;
    GrowStore(emitter, k);
    float ox = x0, oy = y0, ux = width, uy = 0, vx = 0, vy = height;
    if (system->globalSpace) {
        const float* m = system->matrix;
        const float px = x0 + system->x, py = y0 + system->y;
        ox = px * m[0] + py * m[4] + m[12];
        oy = px * m[1] + py * m[5] + m[13];
        ux = width * m[0];
        uy = width * m[1];
        vx = height * m[4];
        vy = height * m[5];
    }
    for (int32_t made = 0; made < k;) {
        float u = Particle_Sample(0, 1, distribution);
        float v = Particle_Sample(0, 1, distribution);
        if (distribution == 2 && shape != 3) {
            const float uniform = float(Random_Real(1));
            if (Random_Real(1) < 0.5) u = uniform;
            else v = uniform;
        }
        if (shape == 1 && (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) > 0.25f) continue;
        if (shape == 2 && std::fabs(u - 0.5f) + std::fabs(v - 0.5f) > 0.5f) continue;
        if (shape == 3) v = u;
        ParticleEmitter_AddParticles(system, emitter, ox + u * ux + v * vx, oy + u * uy + v * vy, type, 1, false, 0);
        ++made;
    }
}

namespace {

void CreateParticles(int32_t id, float x, float y, int32_t type, int32_t n, bool overrideColour, uint32_t colour)
{
    CParticleSystem* system = ParticleSystem_Find(id);
    if (system == nullptr) {
        g_DebugConsole.Output("part_particles_create :: particle system does not exist!\n");
        return;
    }
    if (!ParticleType_Exists(type)) {
        g_DebugConsole.Output("part_particles_create :: particle type does not exist!\n");
        return;
    }
    CParticleEmitter* target = nullptr;
    for (CParticleEmitter* emitter : system->emitters) {
        if (emitter->enabled && emitter->exists) {
            target = emitter;
            break;
        }
    }
    if (target == nullptr) target = ParticleEmitter_Get(id, ParticleEmitter_Create(id));
    ParticleEmitter_AddParticles(system, target, x, y, type, n, overrideColour, colour);
}

} // namespace

void ParticleSystem_CreateParticles(int32_t id, float x, float y, int32_t type, int32_t n) { CreateParticles(id, x, y, type, n, false, 0); }

void ParticleSystem_CreateParticlesColour(int32_t id, float x, float y, int32_t type, uint32_t colour, int32_t n)
{
    CreateParticles(id, x, y, type, n, true, colour);
}

void ParticleSystem_Update(int32_t id)
{
    CParticleSystem* system = ParticleSystem_Find(id);
    if (system == nullptr) return;
    ParticleSystem_UpdateTransform(system);
    for (int32_t index = 0; index < int32_t(system->emitters.size()); ++index) {
        CParticleEmitter* emitter = system->emitters[size_t(index)];
        if (!emitter->enabled || !(emitter->exists || emitter->draining)) continue;
        UpdateParticles(system, emitter);
        RunTimers(system, index, emitter);
    }
}

void ParticleSystem_UpdateAll()
{
    const ProfilerScope profile(PROFILE_PARTICLE_UPDATE_ALL);
    for (int32_t position = 0; position < ParticleSystem_TableSize(); ++position) {
        const CParticleSystem* system = ParticleSystem_SystemAt(position);
        if (system != nullptr && system->autoUpdate) ParticleSystem_Update(system->id);
    }
}
