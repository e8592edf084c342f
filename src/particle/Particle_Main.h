// Particles: types (the recipes particles follow), systems (running
// containers placed on a layer of the room through a particle element),
// their emitters (each owning the particles it made), spawning, the per-step
// update and the drawing of a system.
//
// Invariants:
//   - a type's index is its position in the type table; an entry is empty
//     after a destroy and the table never shrinks while the game runs;
//   - engine-given system ids are plain-table positions (0 to 0x7FFFFF); ids
//     above that (given by room data) live in a table kept ascending by id;
//   - a system's emitter list only grows: an emitter is live (exists), then
//     draining until its last particle is gone, then free for reuse;
//   - an emitter's first `count` entries hold its particles, oldest first;
//     entries past the count keep their room for the next particles, so a
//     steady stream allocates nothing;
//   - a system linked to an element of the running room has that element's
//     id in elementId and the element names the system's id.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

struct CParticleType {
    int32_t sprite;
    int32_t frame;
    bool animate;
    bool stretch;
    bool random;
    int32_t shape;
    float size_xmin, size_xmax, size_ymin, size_ymax;
    float size_xincr, size_yincr;
    float size_xwiggle, size_ywiggle;
    float xscale, yscale;
    int32_t life_min, life_max;
    int32_t death_type, death_number;
    int32_t step_type, step_number;
    float speed_min, speed_max, speed_incr, speed_wiggle;
    float dir_min, dir_max, dir_incr, dir_wiggle;
    float grav_amount, grav_dir;
    float ang_min, ang_max, ang_incr, ang_wiggle;
    bool ang_relative;
    int32_t color_mode;
    uint32_t color1, color2, color3, color4, color5, color6;
    float alpha1, alpha2, alpha3;
    bool additive;
};

// An emitter's particles, a field to an array: the update and the drawing
// walk a field at a time over runs of particles, which then lie side by side
// in memory. Every array has the same size; entry i of each is particle i.
struct CParticleStore {
    std::vector<int32_t> type, age, life, seed;
    std::vector<float> x, y, speed, direction, angle, xsize, ysize, alpha;
    std::vector<uint32_t> color;
    // What the colour is worked out from, and the sprite frame.
    std::vector<int32_t> colorMode;
    std::vector<uint32_t> color1, color2, color3, color4, color5, color6;
    std::vector<int32_t> startFrame;
    std::vector<float> frame;

    template <class Visit>
    void ForEachArray(Visit visit)
    {
        visit(type), visit(age), visit(life), visit(seed);
        visit(x), visit(y), visit(speed), visit(direction), visit(angle), visit(xsize), visit(ysize), visit(alpha);
        visit(color), visit(colorMode);
        visit(color1), visit(color2), visit(color3), visit(color4), visit(color5), visit(color6);
        visit(startFrame), visit(frame);
    }
    size_t Size() const { return type.size(); }
    void Resize(size_t n)
    {
        ForEachArray([n](auto& array) { array.resize(n); });
    }
    void Release()
    {
        ForEachArray([](auto& array) {
            array.clear();
            array.shrink_to_fit();
        });
    }
    // The n particles from entry `from` into the entries from `to` (to <= from).
    void MoveDown(size_t from, size_t n, size_t to)
    {
        ForEachArray([=](auto& array) { std::copy_n(array.data() + from, n, array.data() + to); });
    }
};

inline constexpr int32_t kParticleShapeCount = 14;
// Emitter modes and time units.
inline constexpr int32_t kEmitterModeNone = -1;
inline constexpr int32_t kEmitterModeStream = 0;
inline constexpr int32_t kEmitterModeBurst = 1;
inline constexpr int32_t kTimeUnitSeconds = 0;
inline constexpr int32_t kTimeUnitFrames = 1;

struct CParticleEmitter {
    // The first `count` entries hold the particles; the rest keep room for
    // the next ones.
    CParticleStore particles;
    int32_t count = 0;
    bool exists = true;
    bool draining = false;
    char* name = nullptr; // owned
    bool enabled = true;
    int32_t mode = kEmitterModeNone;
    float number = 0;
    bool relative = false;
    double delay_min = 0, delay_max = 0, delay = 0;
    int32_t delay_unit = kTimeUnitFrames;
    double interval_min = 0, interval_max = 0, interval = 0;
    int32_t interval_unit = kTimeUnitFrames;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t distribution = 0;
    int32_t shape = 0;
    int32_t parttype = 0;
};

inline constexpr int32_t kMaxEngineSystemId = 0x7FFFFF;

struct CParticleSystem {
    int32_t id = -1;
    int32_t assetIndex = -1;
    std::vector<CParticleEmitter*> emitters; // owned; entries never removed
    bool oldToNew = true;
    float depth = 0;
    float xorigin = 0, yorigin = 0;
    float x = 0, y = 0;
    bool autoUpdate = true;
    bool autoDraw = true;
    uint32_t color = 0xFFFFFF;
    float alpha = 1.0f;
    float angle = 0;
    bool globalSpace = false;
    // Rebuilt at each update from the position, origin, angle and element
    // placement, then multiplied by the track matrix.
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Where a sequence track places the system; the identity otherwise. Kept
    // apart so that the rebuild does not throw the track's placement away.
    float trackMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t elementId = -1;
    bool destroyAtRoomEnd = false;
};

struct CLayerParticleElement;

// ---- types ------------------------------------------------------------------------

int32_t ParticleType_Create();
// Every default again, except `additive` and colours 4 to 6.
void ParticleType_Clear(int32_t index);
void ParticleType_Destroy(int32_t index);
bool ParticleType_Exists(int32_t index);
// Null for an index that names no type.
CParticleType* ParticleType_Get(int32_t index);
// The table size, empty positions included.
int32_t ParticleType_Count();
void ParticleType_DestroyAll();
// The live types; the highest index holding one (-1 none) and the size.
int32_t ParticleType_Stats(int32_t* highestIndex, int32_t* tableSize);
// The type table's entries, for the reference checks of the built-ins.
void* const* ParticleType_Table();

// The setters of the part_type_ built-ins; a bad index does nothing.
void ParticleType_SetShape(int32_t index, int32_t shape);
void ParticleType_SetSprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSubimage(int32_t index, int32_t frame);
// axes: 1 x, 2 y, 3 both.
void ParticleType_SetSize(int32_t index, int32_t axes, float min, float max, float incr, float wiggle);
void ParticleType_SetScale(int32_t index, float xscale, float yscale);
void ParticleType_SetLife(int32_t index, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t index, int32_t number, int32_t type);
void ParticleType_SetDeath(int32_t index, int32_t number, int32_t type);
void ParticleType_SetSpeed(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_SetDirection(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_SetOrientation(int32_t index, float min, float max, float incr, float wiggle, bool relative);
void ParticleType_SetGravity(int32_t index, float amount, float direction);
// The mode and as many colours as `count`, from colour 1 on.
void ParticleType_SetColours(int32_t index, int32_t mode, const uint32_t* colours, int32_t count);
void ParticleType_SetAlpha1(int32_t index, float a);
void ParticleType_SetAlpha2(int32_t index, float a1, float a2);
void ParticleType_SetAlpha3(int32_t index, float a1, float a2, float a3);
void ParticleType_SetBlend(int32_t index, bool additive);

// ---- systems ----------------------------------------------------------------------

CParticleSystem* ParticleSystem_Find(int32_t id);
// The system at a table position (the plain table, then the room-given
// ids), or null.
CParticleSystem* ParticleSystem_SystemAt(int32_t position);
bool ParticleSystem_Exists(int32_t id);
// A new system linked with the element (which may be null), with the
// engine's next id for -1.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent, CLayerParticleElement* element, int32_t id);
// A new system with a new element placed in the running room: at depth 0
// for layer -1, else on that layer of the layer built-ins' target room (or
// at depth 0 when that is another room). -1 when the layer is missing.
int32_t ParticleSystem_CreateOnLayer(int32_t layerId, bool persistent, int32_t id);
// Everything back to its reset value, particles and emitters gone; with
// relinking the system is put on a layer at depth 0 when it is elsewhere.
void ParticleSystem_Reset(int32_t id, bool relink);
void ParticleSystem_Destroy(int32_t id);
void ParticleSystem_DestroyAll();
void ParticleSystem_ClearParticles(int32_t id);
void ParticleSystem_DestroyEmitters(int32_t id);
int32_t ParticleSystem_CountParticles(int32_t id);
void ParticleSystem_SetPosition(int32_t id, float x, float y);
void ParticleSystem_SetAngle(int32_t id, float angle);
void ParticleSystem_SetColour(int32_t id, uint32_t colour, float alpha);
void ParticleSystem_SetDrawOrder(int32_t id, bool oldToNew);
void ParticleSystem_SetAutoUpdate(int32_t id, bool on);
void ParticleSystem_SetAutoDraw(int32_t id, bool on);
void ParticleSystem_SetGlobalSpace(int32_t id, bool on);
// The placement a sequence track gives the system (16 floats, row-major).
void ParticleSystem_SetMatrix(int32_t id, const float matrix[16]);
// Rebuilds the system's matrix from its placement (each update does).
void ParticleSystem_UpdateTransform(CParticleSystem* system);
// Sets the depth; the move to a layer of that depth waits for the next
// update of the active lists.
void ParticleSystem_SetDepth(int32_t id, float depth);
void ParticleSystem_ApplyDepth(int32_t id);
// Applies the queued depth changes in queue order (the active-list update).
void ParticleSystem_FlushDepthChanges();
void ParticleSystem_MoveToLayer(int32_t id, int32_t layerId);
int32_t ParticleSystem_GetLayer(int32_t id);
// Room end: systems that are not persistent go, persistent ones leave the
// room and remember the name of the layer they were on. Room start: they
// come back on a layer of that name, or of their depth.
void ParticleSystem_RoomEnd();
void ParticleSystem_RoomStart();
int32_t ParticleSystem_TableSize();
int32_t ParticleSystem_Stats(int32_t* highestPosition, int32_t* tableSize);
// Every type, then every system (runtime start).
void Particle_Reset();
// Everything the particles hold, the shape textures too.
void Particle_Shutdown();
// The live emitters of all systems.
int32_t ParticleEmitter_LiveCount();

// ---- emitters ----------------------------------------------------------------------

// The emitter of a system, or null when either is unknown (a draining
// emitter is returned too).
CParticleEmitter* ParticleEmitter_Get(int32_t system, int32_t index);
int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Reset(int32_t system, int32_t index);
void ParticleEmitter_Destroy(int32_t system, int32_t index);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t index);
void ParticleEmitter_SetEnabled(int32_t system, int32_t index, bool enabled);
void ParticleEmitter_SetRegion(int32_t system, int32_t index, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                               int32_t distribution);
void ParticleEmitter_SetRelative(int32_t system, int32_t index, bool relative);
void ParticleEmitter_SetStream(int32_t system, int32_t index, int32_t type, float number);
void ParticleEmitter_Burst(int32_t system, int32_t index, int32_t type, float number);
void ParticleEmitter_SetDelay(int32_t system, int32_t index, double min, double max, int32_t unit);
void ParticleEmitter_SetInterval(int32_t system, int32_t index, double min, double max, int32_t unit);
void ParticleEmitter_RollDelay(CParticleEmitter* emitter);
void ParticleEmitter_RollInterval(CParticleEmitter* emitter);

// ---- spawning and the update --------------------------------------------------------

// n particles of the type at the point into the emitter (with the colour
// when `overrideColour`).
void ParticleEmitter_AddParticles(CParticleSystem* system, CParticleEmitter* emitter, float x, float y, int32_t type, int32_t n,
                                  bool overrideColour, uint32_t colour);
void ParticleEmitter_Emit(CParticleSystem* system, CParticleEmitter* emitter, float x0, float y0, float width, float height, int32_t shape,
                          int32_t distribution, int32_t type, float number);
float Particle_Sample(float low, float high, int32_t distribution);
void ParticleSystem_CreateParticles(int32_t id, float x, float y, int32_t type, int32_t n);
void ParticleSystem_CreateParticlesColour(int32_t id, float x, float y, int32_t type, uint32_t colour, int32_t n);
void ParticleSystem_Update(int32_t id);
// Every system with automatic update, in table order (the step's last pass).
void ParticleSystem_UpdateAll();

// The wiggles' triangle wave over [-1, 1] at `phase` steps into a cycle of
// `Period` steps (a multiple of 4): tri(f) = (4 - f when f > 2, else f) - 1
// at f = (phase mod Period) / (Period / 4). Its values are tabled, since
// every particle reads its wiggles each step.
template <uint32_t Period>
inline constexpr std::array<float, Period> kParticleWiggle = [] {
    std::array<float, Period> wave{};
    for (uint32_t k = 0; k < Period; ++k) {
        const float f = float(k) / float(Period / 4);
        wave[k] = (f > 2 ? 4 - f : f) - 1;
    }
    return wave;
}();

template <uint32_t Period>
inline float Particle_Wiggle(uint32_t phase)
{
    return kParticleWiggle<Period>[phase % Period];
}

// ---- drawing --------------------------------------------------------------------------

// Draws the system's particles with the current world matrix, the colour
// (0xBBGGRR) and alpha laid over their own.
void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha);
// part_system_drawit: through the system's matrix, white and opaque,
// whatever its automatic drawing says.
void ParticleSystem_DrawIt(int32_t id);
// The 14 built-in shape textures from the program's images (start-up).
void Particle_CreateShapeTextures();
// Deletes them and forgets the data file's shape images (shutdown).
void Particle_DeleteShapeTextures();
// The data file's own shape images, named "pt_shape_" and the shape
// (after the embedded images are read).
void Particle_FindShapeImages();
