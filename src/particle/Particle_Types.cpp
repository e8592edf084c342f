// The particle-type table and the setters of the part_type_ built-ins.
#include <cstring>

#include "particle/Particle_Effects.h"
#include "particle/Particle_Main.h"

namespace {

// Owns the types, and a type's index is its slot here. Destroying a type leaves a null slot, so
// the other indices stay valid and a later create can fill the gap. The functions below reach a
// type through its index, and the setters do nothing when no type is there.
std::vector<CParticleType*> s_types;

// The defaults of a clear; `additive` and colours 4 to 6 are left alone.
void WriteDefaults(CParticleType* t)
{
    t->sprite = -1;
    t->frame = 0;
    t->animate = true;
    t->stretch = false;
    t->random = false;
    t->shape = 0;
    t->size_xmin = t->size_xmax = t->size_ymin = t->size_ymax = 1.0f;
    t->size_xincr = t->size_yincr = 0;
    t->size_xwiggle = t->size_ywiggle = 0;
    t->xscale = t->yscale = 1.0f;
    t->life_min = t->life_max = 100;
    t->death_type = t->death_number = 0;
    t->step_type = t->step_number = 0;
    t->speed_min = t->speed_max = t->speed_incr = t->speed_wiggle = 0;
    t->dir_min = t->dir_max = t->dir_incr = t->dir_wiggle = 0;
    t->grav_amount = 0;
    t->grav_dir = 270;
    t->ang_min = t->ang_max = t->ang_incr = t->ang_wiggle = 0;
    t->ang_relative = false;
    t->color_mode = 0;
    t->color1 = t->color2 = t->color3 = 0xFFFFFF;
    t->alpha1 = t->alpha2 = t->alpha3 = 1.0f;
}

} // namespace

// Null for a negative index, one past the table, or a slot whose type was destroyed.
CParticleType* ParticleType_Get(int32_t index) { return index >= 0 && index < int32_t(s_types.size()) ? s_types[size_t(index)] : nullptr; }

// Takes the first empty slot before growing the table: with 0 and 2 live and 1 destroyed, the next
// index is 1, then 3. An old index can therefore come to mean a new type.
int32_t ParticleType_Create()
{
    size_t index = 0;
    while (index < s_types.size() && s_types[index] != nullptr) ++index;
    if (index == s_types.size()) s_types.push_back(nullptr);
    auto* type = new CParticleType;
    // WriteDefaults skips `additive` and colours 4 to 6, so they get their starting zeros here.
    std::memset(type, 0, sizeof *type);
    WriteDefaults(type);
    s_types[index] = type;
    return int32_t(index);
}

void ParticleType_Clear(int32_t index)
{
    if (CParticleType* type = ParticleType_Get(index)) WriteDefaults(type);
}

void ParticleType_Destroy(int32_t index)
{
    CParticleType* type = ParticleType_Get(index);
    if (type == nullptr) return;
    delete type;
    // Without the null, ParticleType_Get would hand out the deleted type and the slot could not be
    // reused.
    s_types[size_t(index)] = nullptr;
}

bool ParticleType_Exists(int32_t index) { return ParticleType_Get(index) != nullptr; }

// The table's length, empty slots included, so it is an upper bound for indices and not the number
// of live types.
int32_t ParticleType_Count() { return int32_t(s_types.size()); }

void ParticleType_DestroyAll()
{
    for (CParticleType* type : s_types) delete type;
    s_types.clear();
    s_types.shrink_to_fit();
    SimpleEffect_Forget();
}

// Returns the live types. With 0 and 2 live and 1 destroyed: returns 2, highest index 2, table
// size 3. With none live the highest index is -1.
int32_t ParticleType_Stats(int32_t* highestIndex, int32_t* tableSize)
{
    int32_t live = 0;
    *highestIndex = -1;
    for (size_t i = 0; i < s_types.size(); ++i) {
        if (s_types[i] == nullptr) continue;
        ++live;
        *highestIndex = int32_t(i);
    }
    *tableSize = int32_t(s_types.size());
    return live;
}

// Points into the vector's own storage: a create that grows the table or a DestroyAll invalidates
// it. Entries may be null.
void* const* ParticleType_Table() { return reinterpret_cast<void* const*>(s_types.data()); }

void ParticleType_SetShape(int32_t index, int32_t shape)
{
    if (CParticleType* t = ParticleType_Get(index)) {
        t->shape = shape;
        t->sprite = -1;
    }
}

// `stretch` counts only while `animate` is set; `random` draws the start frame at birth in place
// of `frame`.
void ParticleType_SetSprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random)
{
    if (CParticleType* t = ParticleType_Get(index)) {
        t->sprite = sprite;
        t->animate = animate;
        t->stretch = stretch;
        t->random = random;
    }
}

void ParticleType_SetSubimage(int32_t index, int32_t frame)
{
    if (CParticleType* t = ParticleType_Get(index)) t->frame = frame;
}

// `axes` is a bit mask: 1 sets x, 2 sets y, 3 both; an axis left out keeps its values.
void ParticleType_SetSize(int32_t index, int32_t axes, float min, float max, float incr, float wiggle)
{
    CParticleType* t = ParticleType_Get(index);
    if (t == nullptr) return;
    if ((axes & 1) != 0) {
        t->size_xmin = min;
        t->size_xmax = max;
        t->size_xincr = incr;
        t->size_xwiggle = wiggle;
    }
    if ((axes & 2) != 0) {
        t->size_ymin = min;
        t->size_ymax = max;
        t->size_yincr = incr;
        t->size_ywiggle = wiggle;
    }
}

void ParticleType_SetScale(int32_t index, float xscale, float yscale)
{
    if (CParticleType* t = ParticleType_Get(index)) {
        t->xscale = xscale;
        t->yscale = yscale;
    }
}

void ParticleType_SetLife(int32_t index, int32_t min, int32_t max)
{
    if (CParticleType* t = ParticleType_Get(index)) {
        t->life_min = min;
        t->life_max = max;
    }
}

// A positive number makes that many children each step; a negative one makes a single child by
// chance, so -4 gives one step in four. A live particle whose step type is its own raises a script
// error.
void ParticleType_SetStep(int32_t index, int32_t number, int32_t type)
{
    if (CParticleType* t = ParticleType_Get(index)) {
        t->step_number = number;
        t->step_type = type;
    }
}

void ParticleType_SetDeath(int32_t index, int32_t number, int32_t type)
{
    if (CParticleType* t = ParticleType_Get(index)) {
        t->death_number = number;
        t->death_type = type;
    }
}

// Min and max are read at birth, but increment and wiggle at each update, so changing those also
// affects living particles.
void ParticleType_SetSpeed(int32_t index, float min, float max, float incr, float wiggle)
{
    if (CParticleType* t = ParticleType_Get(index)) {
        t->speed_min = min;
        t->speed_max = max;
        t->speed_incr = incr;
        t->speed_wiggle = wiggle;
    }
}

void ParticleType_SetDirection(int32_t index, float min, float max, float incr, float wiggle)
{
    if (CParticleType* t = ParticleType_Get(index)) {
        t->dir_min = min;
        t->dir_max = max;
        t->dir_incr = incr;
        t->dir_wiggle = wiggle;
    }
}

void ParticleType_SetOrientation(int32_t index, float min, float max, float incr, float wiggle, bool relative)
{
    if (CParticleType* t = ParticleType_Get(index)) {
        t->ang_min = min;
        t->ang_max = max;
        t->ang_incr = incr;
        t->ang_wiggle = wiggle;
        t->ang_relative = relative;
    }
}

void ParticleType_SetGravity(int32_t index, float amount, float direction)
{
    if (CParticleType* t = ParticleType_Get(index)) {
        t->grav_amount = amount;
        t->grav_dir = direction;
    }
}

// Particles copy mode and colours at birth, so living ones keep their old look.
void ParticleType_SetColours(int32_t index, int32_t mode, const uint32_t* colours, int32_t count)
{
    CParticleType* t = ParticleType_Get(index);
    if (t == nullptr) return;
    uint32_t* words[6] = {&t->color1, &t->color2, &t->color3, &t->color4, &t->color5, &t->color6};
    t->color_mode = mode;
    // Colours beyond `count` keep their earlier values; more than six are ignored.
    for (int32_t i = 0; i < count && i < 6; ++i) *words[i] = colours[i];
}

void ParticleType_SetAlpha1(int32_t index, float a) { ParticleType_SetAlpha3(index, a, a, a); }

// The middle alpha is the mean: 1 and 0 store 1, 0.5, 0.
void ParticleType_SetAlpha2(int32_t index, float a1, float a2) { ParticleType_SetAlpha3(index, a1, (a1 + a2) * 0.5f, a2); }

void ParticleType_SetAlpha3(int32_t index, float a1, float a2, float a3)
{
    if (CParticleType* t = ParticleType_Get(index)) {
        t->alpha1 = a1;
        t->alpha2 = a2;
        t->alpha3 = a3;
    }
}

// This setting survives ParticleType_Clear.
void ParticleType_SetBlend(int32_t index, bool additive)
{
    if (CParticleType* t = ParticleType_Get(index)) t->additive = additive;
}
