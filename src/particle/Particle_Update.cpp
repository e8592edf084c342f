// Spawning particles and the per-step update: ageing with step and death
// children, movement with gravity and wiggles, size, colour, alpha and
// frame, and the emitters' delay and interval timers.
//
// Random numbers are drawn in a fixed order (a run repeats from its seed):
// a range whose maximum is not above its minimum draws nothing.
#include <algorithm>
#include <cmath>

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

constexpr int32_t kSlotHeadroom = 100;
constexpr uint32_t kStartFrames = 10000;
constexpr uint32_t kSeeds = 100000;
// Particles per pixel of a relative emitter's region.
constexpr float kRelativeDensity = 0.00003f;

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

void GrowSlots(CParticleEmitter* emitter, int32_t n)
{
    const size_t had = emitter->slots.size();
    if (size_t(emitter->count) + size_t(n) < had) return;
    const size_t wanted = size_t(emitter->count) + size_t(n) + kSlotHeadroom;
    auto* block = new CParticle[wanted - had]();
    emitter->blocks.push_back(block);
    emitter->slots.reserve(wanted);
    for (size_t i = 0; i < wanted - had; ++i) emitter->slots.push_back(block + i);
}

// One child in |n| for a negative number, n children for a positive one.
int32_t ChildCount(int32_t n)
{
    if (n > 0) return n;
    if (n < 0) return int32_t(Random_Real(1) * double(-int64_t(n))) == 0 ? 1 : 0;
    return 0;
}

uint32_t BirthColour(CParticle* p)
{
    switch (p->color_mode) {
    case 3: {
        const int32_t r = Real_TruncInt32(Particle_Sample(float(p->color1), float(p->color2), 0));
        const int32_t g = Real_TruncInt32(Particle_Sample(float(p->color3), float(p->color4), 0));
        const int32_t b = Real_TruncInt32(Particle_Sample(float(p->color5), float(p->color6), 0));
        return Colour_MakeRGB8(r, g, b);
    }
    case 4: {
        const float h = float(Real_TruncInt32(Particle_Sample(float(p->color1), float(p->color2), 0)));
        const float s = float(Real_TruncInt32(Particle_Sample(float(p->color3), float(p->color4), 0)));
        const float v = float(Real_TruncInt32(Particle_Sample(float(p->color5), float(p->color6), 0)));
        return HSV_ToColour(HSV_Set(h, s, v));
    }
    case 5: return Colour_Merge(p->color1, p->color2, float(Random_Real(1)));
    case 0:
    case 1:
    case 2: return p->color1;
    default: return p->color;
    }
}

// min(limit, v) as fmin gives it: NaN gives the limit.
float AtMost(float limit, float v) { return v <= limit ? v : limit; }

void UpdateColour(CParticle* p)
{
    if (p->age <= 0 || p->life <= 0) {
        p->color = BirthColour(p);
        return;
    }
    const float lived = float(p->age) / float(p->life);
    switch (p->color_mode) {
    case 0: p->color = p->color1; break;
    case 1: p->color = Colour_Merge(p->color1, p->color2, AtMost(1.0f, lived)); break;
    case 2: {
        const float t = AtMost(2.0f, 2 * lived);
        p->color = t < 1 ? Colour_Merge(p->color1, p->color2, t) : Colour_Merge(p->color2, p->color3, t - 1);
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

void UpdateColour(CParticle* p, MergeMemo& memo)
{
    if ((p->color_mode != 1 && p->color_mode != 2) || p->age <= 0 || p->life <= 0) {
        UpdateColour(p);
        return;
    }
    if (memo.mode == p->color_mode && memo.age == p->age && memo.life == p->life && memo.colour1 == p->color1 &&
        memo.colour2 == p->color2 && memo.colour3 == p->color3) {
        p->color = memo.colour;
        return;
    }
    UpdateColour(p);
    memo = {p->color_mode, p->age, p->life, p->color1, p->color2, p->color3, p->color};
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
bool Age(CParticleSystem* system, CParticleEmitter* emitter, CParticle* p, bool bornInPass, TypeCache& types)
{
    ++p->age;
    const CParticleType* type = CachedType(types, p->type);
    if (p->age >= p->life) {
        p->alive = false;
        if (type != nullptr && !(bornInPass && type->death_type == p->type))
            ParticleEmitter_AddParticles(system, emitter, p->x, p->y, type->death_type, ChildCount(type->death_number), false, 0);
        return false;
    }
    if (type == nullptr) return true;
    const int32_t children = ChildCount(type->step_number);
    if (children == 0) return true;
    if (type->step_type == p->type) {
        RaiseScriptError("Error: a particle cannot spawn another of the same type");
        return true;
    }
    ParticleEmitter_AddParticles(system, emitter, p->x, p->y, type->step_type, children, false, 0);
    return true;
}

// Particles move and change a batch at a time: each step of the movement
// runs over the whole batch before the next, so that the maths calls of
// one particle need not wait for those of the one before.
constexpr int32_t kBatch = kParticleLanes;
// The ageing asks for the records a batch ahead, which arrive while this
// batch moves.
constexpr int32_t kFetchAhead = kBatch;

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

// The batch being moved, as arrays, and the type of each lane (the update
// runs on the main thread only).
ParticleLanes s_batch;
int32_t s_batchTypes[kParticleLanes];

// A particle into its lane.
void Gather(const CParticle* p, int32_t k)
{
    ParticleLanes& l = s_batch;
    s_batchTypes[k] = p->type;
    l.x[k] = p->x;
    l.y[k] = p->y;
    l.speed[k] = p->speed;
    l.direction[k] = p->direction;
    l.angle[k] = p->angle;
    l.xsize[k] = p->xsize;
    l.ysize[k] = p->ysize;
    l.age[k] = p->age;
    l.life[k] = p->life;
    l.seed[k] = p->seed;
}

// v - 360 floor(v / 360), for the headings the lanes left outside [0, 360).
float WrapDegrees(float v) { return v - 360 * std::floor(v / 360); }

// The moved lanes [first, first + n) back into their particles, with
// their colours.
void Scatter(CParticle* const* batch, int32_t first, int32_t n, bool gravity)
{
    const ParticleLanes& l = s_batch;
    MergeMemo merged;
    for (int32_t k = first; k < first + n; ++k) {
        CParticle* p = batch[k];
        p->xprevious = p->x;
        p->yprevious = p->y;
        p->x = l.x[k];
        p->y = l.y[k];
        p->speed = l.speed[k];
        p->direction = gravity && l.wrap[k] != 0 ? WrapDegrees(l.direction[k]) : l.direction[k];
        p->angle = l.angle[k];
        p->xsize = l.xsize[k];
        p->ysize = l.ysize[k];
        p->alpha = l.alpha[k];
        UpdateColour(p, merged);
    }
}

void AdvanceFrame(CParticle* p, const CParticleType* t, const CSprite* sprite)
{
    const bool skeleton = sprite->m_kind == SPRITE_KIND_SKELETON;
    if (!t->animate) {
        p->frame = float(p->startFrame);
    } else if (t->stretch) {
        // Skeleton sprites carry no animation of their own in this engine,
        // so their first animation lasts no time.
        const float frames = skeleton ? 0.0f : float(sprite->m_numb);
        p->frame = float(p->startFrame) + float(p->age) * frames / float(p->life);
    } else if (!skeleton) {
        p->frame += 1;
    } else if (const double fps = Timing_GetFPS(&g_GameTiming); fps > 0) {
        p->frame += float(1.0 / fps);
    }
}

// Movement of a run of particles of one type in lanes [first, first + n)
// of the batch (speed, direction and angle increments, gravity, then the
// step along the wiggled direction and speed, which are not kept) and its
// appearance (size, colour, alpha and frame). The particles' numbers are
// worked out a field at a time over the whole run.
void MoveAndAppearRun(CParticle* const* batch, int32_t first, int32_t n, const MoveLook& look)
{
    const CParticleType& t = *look.type;
    const ParticleMotion motion = {t.speed_incr,  t.dir_incr,    t.ang_incr,    t.grav_amount != 0, look.gravityX,
                                   look.gravityY, t.dir_wiggle,  t.speed_wiggle, t.size_xincr,      t.size_yincr,
                                   t.alpha1,      t.alpha2,      t.alpha3};
    Particle_MoveLanes(s_batch, first, n, motion);
    Scatter(batch, first, n, motion.gravity);
    if (look.sprite == nullptr) return;
    for (int32_t k = first; k < first + n; ++k) AdvanceFrame(batch[k], look.type, look.sprite);
}

// Movement and appearance of the batch's n particles, a run of one type
// at a time, from the last run (the moves of a run may overrun into the
// lanes after it).
void MoveAndAppear(CParticle* const* batch, int32_t n, MoveLook& look)
{
    for (int32_t end = n; end > 0;) {
        const int32_t type = s_batchTypes[end - 1];
        int32_t first = end - 1;
        while (first > 0 && s_batchTypes[first - 1] == type) --first;
        if (type != look.index) LookUp(look, type);
        if (look.type != nullptr) MoveAndAppearRun(batch, first, end - first, look);
        end = first;
    }
}

// The ageing, movement and appearance passes of an emitter, a batch at a
// time, with the same results as one pass after the other: a particle's
// movement and appearance read only what its own ageing wrote (children
// are born where it stood before it moves), only the ageing draws random
// numbers, and the children born in the walk are visited in it. The living
// move to the front in their order; the records of the dead stay behind
// the count for reuse.
void UpdateParticles(CParticleSystem* system, CParticleEmitter* emitter)
{
    const int32_t bornBefore = emitter->count;
    TypeCache types;
    MoveLook look;
    int32_t kept = 0;
    for (int32_t next = 0; next < emitter->count;) {
        const int32_t batch = kept;
        for (const int32_t end = std::min(next + kBatch, emitter->count); next < end; ++next) {
            if (next + kFetchAhead < emitter->count) Particle_Prefetch(emitter->slots[size_t(next + kFetchAhead)]);
            CParticle* p = emitter->slots[size_t(next)];
            if (!Age(system, emitter, p, next >= bornBefore, types)) continue;
            if (kept != next) std::swap(emitter->slots[size_t(kept)], emitter->slots[size_t(next)]);
            Gather(p, kept - batch);
            ++kept;
        }
        MoveAndAppear(emitter->slots.data() + batch, kept - batch, look);
    }
    emitter->count = kept;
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
    GrowSlots(emitter, n);
    for (int32_t i = 0; i < n; ++i) {
        const CParticleType* t = ParticleType_Get(type);
        if (t == nullptr) return;
        CParticle* p = emitter->slots[size_t(emitter->count)];
        p->x = p->xprevious = x;
        p->y = p->yprevious = y;
        p->alive = true;
        p->type = type;
        p->speed = Pick(t->speed_min, t->speed_max);
        p->direction = Pick(t->dir_min, t->dir_max);
        p->angle = Pick(t->ang_min, t->ang_max);
        p->life = PickLife(t->life_min, t->life_max);
        p->age = 0;
        p->color_mode = t->color_mode;
        p->color1 = t->color1;
        p->color2 = t->color2;
        p->color3 = t->color3;
        p->color4 = t->color4;
        p->color5 = t->color5;
        p->color6 = t->color6;
        UpdateColour(p);
        p->alpha = t->alpha1;
        const float g = float(Random_Real(1));
        p->xsize = t->size_xmin + (t->size_xmax - t->size_xmin) * g;
        p->ysize = t->size_ymin + (t->size_ymax - t->size_ymin) * g;
        p->startFrame = t->random ? int32_t(Random_IntBelow(kStartFrames)) : t->frame;
        p->frame = float(p->startFrame);
        if (system->globalSpace) p->direction += std::atan2(system->matrix[4], system->matrix[0]) * 57.295776f;
        p->seed = int32_t(Random_IntBelow(kSeeds));
        if (overrideColour) {
            p->color_mode = 0;
            p->color1 = p->color = colour;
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
    GrowSlots(emitter, k);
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
