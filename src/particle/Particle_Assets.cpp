/*
 * Builds the tables of emitter and system assets from the PSEM and PSYS chunks or from a script
 * struct, then turns those assets into running systems, single bursts and info structs. A system
 * asset refers to its emitters by index into the emitter table, and an emitter refers to its
 * particle type by index into the shared type table, so freed entries become null instead of being
 * erased. Both chunk loaders check a record's bounds before they read it. The struct form gathers
 * its work in a build object that is either published whole or released whole. Two key tables
 * drive the reading of a struct as well as the writing of the info. Running systems, bursts and
 * info all walk an asset's emitter list from back to front.
 */
#include "particle/Particle_Assets.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "code/Code_Conversions.h"
#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Prototypes.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "particle/Particle_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "form/Form_Data.h"

namespace {

// Indexed by emitter asset index. Null marks an empty entry, which ReadEmitter may fill again.
std::vector<CParticleEmitter*> s_emitterAssets;
// Indexed by system asset index, which each asset also keeps in its index field. Entries emptied
// by a delete or a failed add stay null until ParticleAsset_FreeAll, so an old index finds nothing
// rather than a different asset.
std::vector<CParticleSystemAsset*> s_systemAssets;

// A word that is skipped, then the 32-bit count; the offsets follow.
constexpr uint32_t kChunkHeadBytes = 8;
// The last field read sits at 0xE8 and takes 4 bytes, so a record ends at 0xEC, which is 236.
// Reading a further field means raising this, since it is the bound the loader checks.
constexpr uint32_t kEmitterRecordBytes = 236;
// The fixed fields end with the emitter count at 0x14; the emitter indices start right after it,
// at 0x18.
constexpr uint32_t kSystemHeadBytes = 0x18;

// Copies the bytes out, so the offset need not be aligned for T. There is no bounds check here:
// callers must have checked the range first.
template <typename T> T Read(const uint8_t* p, uint32_t at)
{
    T value;
    std::memcpy(&value, p + at, sizeof value);
    return value;
}

// Flags take a full 32-bit word in the records, and any nonzero word counts as set.
bool Flag(const uint8_t* p, uint32_t at) { return Read<int32_t>(p, at) != 0; }

// Returns false so that a loader can report and leave in one statement.
bool FailRecord(const char* tag, uint32_t slot, const char* what)
{
    Error_FailLoad("Error on load\n%s %u: %s lies outside the data file\n", tag, slot, what);
    return false;
}

// The record offsets of a chunk: a skipped word, a count, the offsets. False
// (the load failed) when they do not fit the chunk.
bool ReadOffsets(const char* tag, const uint8_t* chunk, uint32_t length, std::vector<uint32_t>* offsets)
{
    // Guards both the read of the count and the unsigned subtraction below, which would wrap to a
    // huge limit for a length under 8.
    if (length < kChunkHeadBytes) return Runner_FailChunkCount(tag, 0, "records", length);
    const int32_t count = Read<int32_t>(chunk, 4);
    // Dividing the space instead of multiplying the count keeps a large count from overflowing. A
    // chunk of 20 bytes has room for (20 - 8) / 4 = 3 offsets, so a count of 4 fails.
    if (count < 0 || uint32_t(count) > (length - kChunkHeadBytes) / 4) return Runner_FailChunkCount(tag, uint32_t(count), "records", length);
    for (int32_t i = 0; i < count; ++i) offsets->push_back(Read<uint32_t>(chunk, kChunkHeadBytes + 4 * uint32_t(i)));
    return true;
}

// The sum is taken in 64 bits: a 32-bit offset near its maximum plus a record size cannot wrap
// round to a small number and pass.
bool Inside(int64_t fileSize, uint64_t offset, uint64_t bytes) { return offset + bytes <= uint64_t(fileSize); }

// A text offset: 0 is none; any other must name a text ending in the file.
bool ReadName(uint32_t offset, char** name)
{
    // Success without touching *name, so the caller has to set it to null beforehand.
    if (offset == 0) return true;
    const char* text = Runner_GetString(offset);
    // The offset names no usable text; the caller fails the load.
    if (text == nullptr) return false;
    *name = MemoryManager_StrDup(text);
    // The copy now belongs to the caller and is released with MEM_FREE.
    return true;
}

// The particle type of a PSEM record.
int32_t TypeOfRecord(const uint8_t* r)
{
    // The type goes into the same table that script-made types use, and its index is what the
    // emitter stores.
    const int32_t index = ParticleType_Create();
    CParticleType* t = ParticleType_Get(index);
    t->sprite = Read<int32_t>(r, 0x48);
    t->shape = Read<int32_t>(r, 0x4C);
    // The record holds frame and both life bounds as floats although the type keeps whole numbers,
    // hence the conversions here and below.
    t->frame = Real_TruncInt32(Read<float>(r, 0x50));
    t->animate = Flag(r, 0x54);
    t->stretch = Flag(r, 0x58);
    t->random = Flag(r, 0x5C);
    t->color_mode = 2;
    t->color1 = Read<uint32_t>(r, 0x60);
    t->color2 = Read<uint32_t>(r, 0x64);
    t->color3 = Read<uint32_t>(r, 0x68);
    // Each alpha comes from the top byte of its colour word: 0x80 gives 128 / 255, about 0.502.
    // The struct form differs, as it reads alpha1 to alpha3 from keys of their own.
    t->alpha1 = float(t->color1 >> 24) / 255.0f;
    t->alpha2 = float(t->color2 >> 24) / 255.0f;
    t->alpha3 = float(t->color3 >> 24) / 255.0f;
    t->additive = Flag(r, 0x6C);
    t->life_min = Real_TruncInt32(Read<float>(r, 0x70));
    t->life_max = Real_TruncInt32(Read<float>(r, 0x74));
    t->xscale = Read<float>(r, 0x78);
    t->yscale = Read<float>(r, 0x7C);
    // The order of this list is the record's layout. Its 22 floats run from 0x80 to 0xD4, directly
    // before ang_relative at 0xD8, so moving, adding or dropping an entry shifts what the later
    // fields receive.
    float* const floats[] = {&t->size_xmin,  &t->size_xmax,    &t->size_ymin,   &t->size_ymax,    &t->size_xincr,  &t->size_yincr,
                             &t->size_xwiggle, &t->size_ywiggle, &t->speed_min,   &t->speed_max,    &t->speed_incr,  &t->speed_wiggle,
                             &t->grav_amount,  &t->grav_dir,     &t->dir_min,     &t->dir_max,      &t->dir_incr,    &t->dir_wiggle,
                             &t->ang_min,      &t->ang_max,      &t->ang_incr,    &t->ang_wiggle};
    for (uint32_t i = 0; i < sizeof floats / sizeof floats[0]; ++i) *floats[i] = Read<float>(r, 0x80 + 4 * i);
    t->ang_relative = Flag(r, 0xD8);
    t->death_type = Read<int32_t>(r, 0xDC);
    t->death_number = Read<int32_t>(r, 0xE0);
    t->step_type = Read<int32_t>(r, 0xE4);
    t->step_number = Read<int32_t>(r, 0xE8);
    return index;
}

// Takes over the name, which FreeEmitterAsset later releases. The parttype is not set here; the
// loader fills it in from TypeOfRecord.
CParticleEmitter* EmitterOfRecord(const uint8_t* r, char* name)
{
    auto* e = new CParticleEmitter;
    // An asset is a template and not an emitter of a running system; the info for running systems
    // lists just those emitters whose exists is set.
    e->exists = false;
    e->name = name;
    e->enabled = Flag(r, 0x04);
    e->mode = Read<int32_t>(r, 0x08);
    e->number = Read<float>(r, 0x0C);
    e->relative = Flag(r, 0x10);
    e->delay_min = Read<float>(r, 0x14);
    e->delay_max = Read<float>(r, 0x18);
    e->delay_unit = Read<int32_t>(r, 0x1C);
    e->interval_min = Read<float>(r, 0x20);
    e->interval_max = Read<float>(r, 0x24);
    e->interval_unit = Read<int32_t>(r, 0x28);
    e->distribution = Read<int32_t>(r, 0x2C);
    e->shape = Read<int32_t>(r, 0x30);
    // The record gives a centre and a size, while emitters work with edges: cx 100 and w 40 become
    // xmin 80 and xmax 120.
    const float cx = Read<float>(r, 0x34), cy = Read<float>(r, 0x38), w = Read<float>(r, 0x3C), h = Read<float>(r, 0x40);
    e->xmin = cx - w * 0.5f;
    e->xmax = cx + w * 0.5f;
    e->ymin = cy - h * 0.5f;
    e->ymax = cy + h * 0.5f;
    return e;
}

// Empties the entry without closing the gap, so the indices of the other emitters stay valid. An
// entry that is already null is left alone. The particle type is not destroyed here; that is up to
// whoever owns it.
void FreeEmitterAsset(size_t index)
{
    if (s_emitterAssets[index] == nullptr) return;
    MEM_FREE(s_emitterAssets[index]->name);
    delete s_emitterAssets[index];
    s_emitterAssets[index] = nullptr;
}

} // namespace

// Appends one table entry per offset, in chunk order. On failure the entries added so far stay
// until ParticleAsset_FreeAll. The types made here are not entered in an asset's ownedTypes, so
// deleting a system asset does not destroy them.
bool ParticleEmitterAsset_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize)
{
    std::vector<uint32_t> offsets;
    if (!ReadOffsets("PSEM", chunk, length, &offsets)) return false;
    for (uint32_t slot = 0; slot < offsets.size(); ++slot) {
        const uint32_t at = offsets[slot];
        // An empty entry still takes its place in the table; skipping it would shift the later
        // emitters away from the indices that the systems refer to.
        if (at == 0) {
            s_emitterAssets.push_back(nullptr);
            continue;
        }
        // One check covers the whole record, which is why the reads in EmitterOfRecord and
        // TypeOfRecord carry none.
        if (!Inside(fileSize, at, kEmitterRecordBytes)) return FailRecord("PSEM", slot, "the emitter record");
        const uint8_t* record = dataFile + at;
        char* name = nullptr;
        if (!ReadName(Read<uint32_t>(record, 0), &name)) return FailRecord("PSEM", slot, "the emitter's name");
        CParticleEmitter* emitter = EmitterOfRecord(record, name);
        emitter->parttype = TypeOfRecord(record);
        s_emitterAssets.push_back(emitter);
    }
    return true;
}

// Appends one system asset per offset. Its emitter indices are stored as read, without a lookup;
// the code that walks them goes through ParticleEmitterAsset_Get and skips those that give null.
bool ParticleSystemAsset_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize)
{
    std::vector<uint32_t> offsets;
    if (!ReadOffsets("PSYS", chunk, length, &offsets)) return false;
    for (uint32_t slot = 0; slot < offsets.size(); ++slot) {
        const uint32_t at = offsets[slot];
        if (at == 0) {
            s_systemAssets.push_back(nullptr);
            continue;
        }
        if (!Inside(fileSize, at, kSystemHeadBytes)) return FailRecord("PSYS", slot, "the system record");
        const uint8_t* record = dataFile + at;
        const int32_t count = Read<int32_t>(record, 0x14);
        // The list length is known only after the head has been read, so it needs a second check.
        // It is worked out in 64 bits: a count of 0x7FFFFFFF asks for 0x1FFFFFFFC bytes, which
        // would not fit in 32.
        if (count < 0 || !Inside(fileSize, uint64_t(at) + kSystemHeadBytes, 4 * uint64_t(count))) return FailRecord("PSYS", slot, "the emitter list");
        char* name = nullptr;
        // The name comes after the other checks, so no later failure has a copied name to release.
        if (!ReadName(Read<uint32_t>(record, 0), &name)) return FailRecord("PSYS", slot, "the system's name");
        auto* asset = new CParticleSystemAsset;
        // Must equal the position the asset is pushed to: ParticleSystemAsset_Find returns it, and
        // Instantiate stores it in the running system.
        asset->index = int32_t(s_systemAssets.size());
        asset->name = name;
        asset->xorigin = Read<int32_t>(record, 0x04);
        asset->yorigin = Read<int32_t>(record, 0x08);
        asset->newToOld = Read<int32_t>(record, 0x0C);
        asset->globalSpace = Flag(record, 0x10);
        for (int32_t i = 0; i < count; ++i) asset->emitters.push_back(Read<int32_t>(record, kSystemHeadBytes + 4 * uint32_t(i)));
        s_systemAssets.push_back(asset);
    }
    return true;
}

// Releases the assets with their names and empties both tables, so indices start again from 0.
// Pointers obtained from the Get functions are invalid afterwards. Particle types are not
// destroyed here.
void ParticleAsset_FreeAll()
{
    for (size_t i = 0; i < s_systemAssets.size(); ++i) {
        if (s_systemAssets[i] == nullptr) continue;
        MEM_FREE(s_systemAssets[i]->name);
        delete s_systemAssets[i];
    }
    s_systemAssets.clear();
    for (size_t i = 0; i < s_emitterAssets.size(); ++i) FreeEmitterAsset(i);
    s_emitterAssets.clear();
}

// Null for a negative index, one past the end, or an emptied entry, so callers can pass on
// unchecked indices. The pointer holds until the asset is deleted or the tables are freed.
CParticleSystemAsset* ParticleSystemAsset_Get(int32_t index)
{
    return index >= 0 && index < int32_t(s_systemAssets.size()) ? s_systemAssets[size_t(index)] : nullptr;
}

bool ParticleSystemAsset_Exists(int32_t index) { return ParticleSystemAsset_Get(index) != nullptr; }

// Counts the empty entries too, so it is the upper bound for a walk over the indices and not the
// number of existing assets: three assets with one deleted still give 3.
int32_t ParticleSystemAsset_Count() { return int32_t(s_systemAssets.size()); }

// The text belongs to the asset and must not be freed. Null means either no such asset or an asset
// without a name.
const char* ParticleSystemAsset_GetName(int32_t index)
{
    const CParticleSystemAsset* asset = ParticleSystemAsset_Get(index);
    return asset != nullptr ? asset->name : nullptr;
}

// An exact, case-sensitive match; with duplicate names the lowest index wins. The name passed in
// must not be null.
int32_t ParticleSystemAsset_Find(const char* name)
{
    for (const CParticleSystemAsset* asset : s_systemAssets) {
        if (asset != nullptr && asset->name != nullptr && std::strcmp(asset->name, name) == 0) return asset->index;
    }
    return -1;
}

CParticleEmitter* ParticleEmitterAsset_Get(int32_t index)
{
    return index >= 0 && index < int32_t(s_emitterAssets.size()) ? s_emitterAssets[size_t(index)] : nullptr;
}

// Makes a running system with copies of the asset's settings, so the system survives the asset.
// Particle types are not copied: the new emitters share the type indices, which is why
// ParticleAsset_Delete has to look for them. Returns -1 when the new system cannot be found.
int32_t CParticleSystemAsset::Instantiate(int32_t layerId, bool persistent, CLayerParticleElement* element, int32_t id) const
{
    const int32_t system = element != nullptr ? ParticleSystem_Create(layerId, persistent, element, id) : ParticleSystem_CreateOnLayer(layerId, persistent, id);
    CParticleSystem* s = ParticleSystem_Find(system);
    if (s == nullptr) return -1;
    s->assetIndex = index;
    s->xorigin = float(xorigin);
    s->yorigin = float(yorigin);
    // The asset stores the opposite sense of the flag: a newToOld of 0 means old to new.
    s->oldToNew = newToOld == 0;
    s->globalSpace = globalSpace;
    // Back to front: a list of 5, 7, 9 creates the emitter for 9 first and the one for 5 last.
    // ParticleSystem_BurstAsset and ParticleAsset_GetInfo reverse in the same way and must change
    // together with this.
    for (auto it = emitters.rbegin(); it != emitters.rend(); ++it) {
        const CParticleEmitter* from = ParticleEmitterAsset_Get(*it);
        if (from == nullptr) continue;
        const int32_t made = ParticleEmitter_Create(system);
        CParticleEmitter* e = ParticleEmitter_Get(system, made);
        // A separate copy, because the asset's name is freed with the asset.
        e->name = from->name != nullptr ? MemoryManager_StrDup(from->name) : nullptr;
        e->enabled = from->enabled;
        e->mode = from->mode;
        e->number = from->number;
        e->relative = from->relative;
        e->xmin = from->xmin;
        e->xmax = from->xmax;
        e->ymin = from->ymin;
        e->ymax = from->ymax;
        e->distribution = from->distribution;
        e->shape = from->shape;
        e->parttype = from->parttype;
        // Delay and interval go through their setters instead of being copied as fields. They have
        // to come before the test below, which reads the emitter's delay.
        ParticleEmitter_SetDelay(system, made, from->delay_min, from->delay_max, from->delay_unit);
        ParticleEmitter_SetInterval(system, made, from->interval_min, from->interval_max, from->interval_unit);
        // A stream already holds its number and type; any other mode bursts
        // at once unless it waits for its delay.
        if (e->enabled && e->mode != kEmitterModeStream && e->delay <= 0) ParticleEmitter_Burst(system, made, e->parttype, e->number);
    }
    return system;
}

// Emits each enabled emitter of the asset once into an existing system, with its region moved by x
// and y. The system keeps its own settings and assetIndex. A missing system or asset gives a
// console message and no script error.
void ParticleSystem_BurstAsset(int32_t system, float x, float y, int32_t asset)
{
    CParticleSystem* s = ParticleSystem_Find(system);
    if (s == nullptr) {
        g_DebugConsole.Output("part_particles_burst :: particle system does not exist!\n");
        return;
    }
    const CParticleSystemAsset* a = ParticleSystemAsset_Get(asset);
    if (a == nullptr) {
        g_DebugConsole.Output("part_particles_burst :: particle system asset does not exist!\n");
        return;
    }
    // Positions in the system's emitter list that will carry the burst: first the enabled
    // emitters, then newly created ones until there is one per asset emitter. With positions 0 and
    // 2 enabled and three asset emitters, the targets are 0, 2 and a new one.
    std::vector<int32_t> targets;
    for (size_t i = 0; i < s->emitters.size(); ++i) {
        if (s->emitters[i]->enabled) targets.push_back(int32_t(i));
    }
    while (targets.size() < a->emitters.size()) targets.push_back(ParticleEmitter_Create(system));
    const size_t m = a->emitters.size();
    for (size_t k = 0; k < m; ++k) {
        // Target k takes the asset's emitters from the end: with m = 3, k = 0 takes entry 2 and k
        // = 2 takes entry 0.
        const CParticleEmitter* from = ParticleEmitterAsset_Get(a->emitters[m - 1 - k]);
        // A skipped emitter still uses up its target, so the pairing of the others does not shift.
        if (from == nullptr || !from->enabled) continue;
        // Passes a corner and a size where the emitter holds edges: xmin -20 and xmax 20 at x =
        // 100 give a left edge of 80 and a width of 40.
        ParticleEmitter_Emit(s, s->emitters[size_t(targets[k])], from->xmin + x, from->ymin + y, from->xmax - from->xmin, from->ymax - from->ymin,
                             from->shape, from->distribution, from->parttype, from->number);
    }
}

// Removes the asset together with the emitters and types listed as its own. The chunk loader fills
// neither list, so for an asset from the data file just the system entry goes. Running systems are
// detached first, while ownedTypes can still be read.
void ParticleAsset_Delete(int32_t index)
{
    CParticleSystemAsset* asset = ParticleSystemAsset_Get(index);
    if (asset == nullptr) return;
    // Running systems made from the asset keep running, but their emitters
    // must not emit a type index that a later type may take.
    for (int32_t position = 0; position < ParticleSystem_TableSize(); ++position) {
        CParticleSystem* system = ParticleSystem_SystemAt(position);
        if (system == nullptr || system->assetIndex != index) continue;
        for (CParticleEmitter* emitter : system->emitters) {
            for (const int32_t owned : asset->ownedTypes) {
                if (emitter->parttype == owned) emitter->parttype = -1;
            }
        }
    }
    // The entry stays in the table as null. Running systems keep the old assetIndex, which from
    // now on finds no asset.
    s_systemAssets[size_t(index)] = nullptr;
    // The two owned lists live inside the asset, so it must be deleted after these loops.
    for (const int32_t emitter : asset->ownedEmitters) {
        if (emitter >= 0 && emitter < int32_t(s_emitterAssets.size())) FreeEmitterAsset(size_t(emitter));
    }
    for (const int32_t type : asset->ownedTypes) ParticleType_Destroy(type);
    MEM_FREE(asset->name);
    delete asset;
}

// ---- the struct form: particle_add and the info structs ---------------------------------

namespace {

constexpr const char* kAddName = "particle_add";

// Raised after the call has released everything it made.
struct AddFailure {
    std::string text;
};

[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports bad input of particle_add by throwing. The catch is in ParticleAsset_AddFromStruct, so
// calls belong inside the work done under its try block. Text beyond 511 characters is cut off.
void Fail(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    throw AddFailure{text};
}

// The member of that name, or null when the struct lacks it.
const RValue* MemberOf(ZBObjectBase* object, const char* name)
{
    // A missing key is no error: callers get null and leave the field at its default.
    if (!object->HasMember(name)) return nullptr;
    return object->FindMember(name);
}

// Strict: a bool is not accepted where a number is wanted, while IsTruth takes both kinds.
bool IsReal(const RValue* v) { return Value_Kind(v) == VALUE_REAL; }
bool IsTruth(const RValue* v) { return Value_Kind(v) == VALUE_REAL || Value_Kind(v) == VALUE_BOOL; }
// Reads the number field for either kind, so the value must have passed IsTruth first.
bool Truth(const RValue* v) { return v->real != 0; }

bool IsStruct(const RValue* v)
{
    // Game instances are objects as well, but do not count as structs here.
    return Value_Kind(v) == VALUE_OBJECT && v->obj != nullptr && v->obj->m_kind != OBJECT_KIND_INSTANCE;
}

// One key of a "parttype" struct: the field it sets and how it is read.
enum class TypeKeyKind { Real, Whole, Truth, Colour, Shape, Sprite, TypeRef };
// One of the four member pointers is set, according to kind: Whole, Shape, Sprite and TypeRef use
// whole, the other kinds use the pointer named after them. Following one that does not match the
// kind would go through a null member pointer.
struct TypeKey {
    const char* name;
    TypeKeyKind kind;
    float CParticleType::*real = nullptr;
    int32_t CParticleType::*whole = nullptr;
    bool CParticleType::*truth = nullptr;
    uint32_t CParticleType::*colour = nullptr;
};

TypeKey RealKey(const char* name, float CParticleType::*field) { return {name, TypeKeyKind::Real, field}; }
TypeKey WholeKey(const char* name, int32_t CParticleType::*field, TypeKeyKind kind = TypeKeyKind::Whole)
{
    return {name, kind, nullptr, field};
}
TypeKey TruthKey(const char* name, bool CParticleType::*field) { return {name, TypeKeyKind::Truth, nullptr, nullptr, field}; }
TypeKey ColourKey(const char* name, uint32_t CParticleType::*field) { return {name, TypeKeyKind::Colour, nullptr, nullptr, nullptr, field}; }

// Shared by ReadPartType and TypeInfo, so a new row of an existing kind is both accepted from
// scripts and shown in the info. Colours are the exception: TypeInfo writes them by hand. Rows are
// read in this order, which decides the error reported when several keys are wrong.
const TypeKey kTypeKeys[] = {
    WholeKey("sprite", &CParticleType::sprite, TypeKeyKind::Sprite),
    WholeKey("frame", &CParticleType::frame),
    TruthKey("animate", &CParticleType::animate),
    TruthKey("stretch", &CParticleType::stretch),
    TruthKey("random", &CParticleType::random),
    WholeKey("shape", &CParticleType::shape, TypeKeyKind::Shape),
    RealKey("size_xmin", &CParticleType::size_xmin),
    RealKey("size_xmax", &CParticleType::size_xmax),
    RealKey("size_ymin", &CParticleType::size_ymin),
    RealKey("size_ymax", &CParticleType::size_ymax),
    RealKey("size_xincr", &CParticleType::size_xincr),
    RealKey("size_yincr", &CParticleType::size_yincr),
    RealKey("size_xwiggle", &CParticleType::size_xwiggle),
    RealKey("size_ywiggle", &CParticleType::size_ywiggle),
    RealKey("xscale", &CParticleType::xscale),
    RealKey("yscale", &CParticleType::yscale),
    WholeKey("life_min", &CParticleType::life_min),
    WholeKey("life_max", &CParticleType::life_max),
    WholeKey("death_type", &CParticleType::death_type, TypeKeyKind::TypeRef),
    WholeKey("death_number", &CParticleType::death_number),
    WholeKey("step_type", &CParticleType::step_type, TypeKeyKind::TypeRef),
    WholeKey("step_number", &CParticleType::step_number),
    RealKey("speed_min", &CParticleType::speed_min),
    RealKey("speed_max", &CParticleType::speed_max),
    RealKey("speed_incr", &CParticleType::speed_incr),
    RealKey("speed_wiggle", &CParticleType::speed_wiggle),
    RealKey("dir_min", &CParticleType::dir_min),
    RealKey("dir_max", &CParticleType::dir_max),
    RealKey("dir_incr", &CParticleType::dir_incr),
    RealKey("dir_wiggle", &CParticleType::dir_wiggle),
    RealKey("grav_amount", &CParticleType::grav_amount),
    RealKey("grav_dir", &CParticleType::grav_dir),
    RealKey("ang_min", &CParticleType::ang_min),
    RealKey("ang_max", &CParticleType::ang_max),
    RealKey("ang_incr", &CParticleType::ang_incr),
    RealKey("ang_wiggle", &CParticleType::ang_wiggle),
    TruthKey("ang_relative", &CParticleType::ang_relative),
    ColourKey("color1", &CParticleType::color1),
    ColourKey("color2", &CParticleType::color2),
    ColourKey("color3", &CParticleType::color3),
    RealKey("alpha1", &CParticleType::alpha1),
    RealKey("alpha2", &CParticleType::alpha2),
    RealKey("alpha3", &CParticleType::alpha3),
    TruthKey("additive", &CParticleType::additive),
};

// Checks one value and stores it, or throws through Fail. The emitter number serves the message
// alone.
void ReadTypeKey(CParticleType* t, const TypeKey& key, const RValue* v, int32_t emitter)
{
    const char* kind = Value_KindName(v);
    const bool ref = Value_Kind(v) == VALUE_REF;
    switch (key.kind) {
    case TypeKeyKind::Real:
        if (!IsReal(v)) Fail("%s emitters[%d].parttype.%s invalid type (%s) needs to be a number", kAddName, emitter, key.name, kind);
        t->*key.real = float(v->real);
        return;
    case TypeKeyKind::Whole:
    case TypeKeyKind::Shape:
        if (!IsReal(v)) Fail("%s emitters[%d].parttype.%s invalid type (%s) needs to be a number", kAddName, emitter, key.name, kind);
        t->*key.whole = Real_TruncInt32(v->real);
        // The value is already stored when the range is tested; that does no harm, since a failure
        // destroys the whole type.
        if (key.kind == TypeKeyKind::Shape && (t->shape < 0 || t->shape >= kParticleShapeCount))
            Fail("%s emitters[%d].parttype.shape invalid value (%d) needs to be a valid particle shape constant", kAddName, emitter, t->shape);
        return;
    case TypeKeyKind::Truth:
        if (!IsTruth(v)) Fail("%s emitters[%d].parttype.%s invalid type (%s) needs to be a bool", kAddName, emitter, key.name, kind);
        t->*key.truth = Truth(v);
        return;
    case TypeKeyKind::Colour:
        if (!IsReal(v)) Fail("%s emitters[%d].parttype.%s invalid type (%s) needs to be a number", kAddName, emitter, key.name, kind);
        // Goes through 64 bits because a colour with a high top byte exceeds the signed 32-bit
        // range: 4278190335 has to arrive as 0xFF0000FF.
        t->*key.colour = uint32_t(Real_TruncInt64(v->real));
        return;
    case TypeKeyKind::Sprite:
        if (!ref || Value_RefType(v) != REFTYPE_SPRITE) Fail("%s emitters[%d].parttype.sprite invalid type (%s) needs to be a sprite ref", kAddName, emitter, kind);
        // The index is the low half of a reference's payload and the reference type the high half,
        // as RefPayload builds it.
        t->*key.whole = int32_t(uint32_t(v->payload));
        return;
    case TypeKeyKind::TypeRef:
        if (!ref || Value_RefType(v) != REFTYPE_PARTICLE_TYPE)
            Fail("%s emitters[%d].parttype.%s invalid type (%s) needs to be a particle type ref", kAddName, emitter, key.name, kind);
        t->*key.whole = int32_t(uint32_t(v->payload));
        return;
    }
}

// One key of an emitter struct.
enum class EmitterKeyKind { Name, Real, Time, Truth, Choice };
// Works like TypeKey for emitters. Delays and intervals are doubles in the emitter and so need a
// pointer type of their own.
struct EmitterKey {
    const char* name;
    EmitterKeyKind kind;
    float CParticleEmitter::*real = nullptr;
    double CParticleEmitter::*time = nullptr;
    bool CParticleEmitter::*truth = nullptr;
    int32_t CParticleEmitter::*choice = nullptr;
    // Both ends are allowed.
    int32_t low = 0, high = 0;      // a choice's values
    const char* constant = nullptr; // what a choice names
};

EmitterKey Choice(const char* name, int32_t CParticleEmitter::*field, int32_t low, int32_t high, const char* constant)
{
    return {name, EmitterKeyKind::Choice, nullptr, nullptr, nullptr, field, low, high, constant};
}

// Shared by ReadEmitter and EmitterInfo. The "parttype" key is absent because both handle it
// separately: it may be a reference or a nested struct.
const EmitterKey kEmitterKeys[] = {
    {"name", EmitterKeyKind::Name},
    Choice("mode", &CParticleEmitter::mode, -1, 1, "particle emitter mode"),
    {"number", EmitterKeyKind::Real, &CParticleEmitter::number},
    {"relative", EmitterKeyKind::Truth, nullptr, nullptr, &CParticleEmitter::relative},
    {"delay_min", EmitterKeyKind::Time, nullptr, &CParticleEmitter::delay_min},
    {"delay_max", EmitterKeyKind::Time, nullptr, &CParticleEmitter::delay_max},
    Choice("delay_unit", &CParticleEmitter::delay_unit, 0, 1, "time source unit"),
    {"interval_min", EmitterKeyKind::Time, nullptr, &CParticleEmitter::interval_min},
    {"interval_max", EmitterKeyKind::Time, nullptr, &CParticleEmitter::interval_max},
    Choice("interval_unit", &CParticleEmitter::interval_unit, 0, 1, "time source unit"),
    {"xmin", EmitterKeyKind::Real, &CParticleEmitter::xmin},
    {"xmax", EmitterKeyKind::Real, &CParticleEmitter::xmax},
    {"ymin", EmitterKeyKind::Real, &CParticleEmitter::ymin},
    {"ymax", EmitterKeyKind::Real, &CParticleEmitter::ymax},
    Choice("distribution", &CParticleEmitter::distribution, 0, 2, "particle emitter distribution"),
    Choice("shape", &CParticleEmitter::shape, 0, 3, "particle emitter shape"),
    {"enabled", EmitterKeyKind::Truth, nullptr, nullptr, &CParticleEmitter::enabled},
};

// Works in two stages: names and bools are finished first, and what remains must be a number, so
// that check is written once for three kinds.
void ReadEmitterKey(CParticleEmitter* e, const EmitterKey& key, const RValue* v, int32_t emitter)
{
    const char* kind = Value_KindName(v);
    switch (key.kind) {
    case EmitterKeyKind::Name:
        if (Value_Kind(v) != VALUE_STRING) Fail("%s emitters[%d].name invalid type (%s) needs to be a string", kAddName, emitter, kind);
        // Releases an earlier name before the pointer is replaced. The new text is copied because
        // the script string has its own lifetime.
        MEM_FREE(e->name);
        e->name = MemoryManager_StrDup(Value_GetStringText(v));
        return;
    case EmitterKeyKind::Truth:
        if (!IsTruth(v)) Fail("%s emitters[%d].%s invalid type (%s) needs to be a bool", kAddName, emitter, key.name, kind);
        e->*key.truth = Truth(v);
        return;
    default: break;
    }
    if (!IsReal(v)) Fail("%s emitters[%d].%s invalid type (%s) needs to be a number", kAddName, emitter, key.name, kind);
    switch (key.kind) {
    case EmitterKeyKind::Real: e->*key.real = float(v->real); return;
    case EmitterKeyKind::Time: e->*key.time = v->real; return;
    default: break;
    }
    const double value = v->real;
    const int32_t whole = Real_TruncInt32(value);
    // Comparing with the converted value rejects fractions: 1.5 becomes 1, which differs from 1.5,
    // and fails although 1 may be in range. The message then shows the 1.
    if (value != double(whole) || whole < key.low || whole > key.high)
        Fail("%s emitters[%d].%s invalid value (%d) needs to be a valid %s constant", kAddName, emitter, key.name, whole, key.constant);
    e->*key.choice = whole;
}

// What one particle_add call has made so far, released when it fails.
struct AddBuild {
    // Belongs to the build until the call succeeds and puts it into the table.
    CParticleSystemAsset* asset = nullptr;
    CParticleEmitter* emitter = nullptr; // under construction
    int32_t type = -1;                   // under construction

    // Undoes a failed call; use it once, since the pointers are not reset. Finished emitters are
    // found through the asset's lists and the unfinished one through the two fields above, so each
    // object must be reachable by one way alone.
    void Release()
    {
        if (emitter != nullptr) {
            MEM_FREE(emitter->name);
            delete emitter;
        }
        // The value is -1 when no type is under construction, so ParticleType_Destroy has to
        // accept that.
        ParticleType_Destroy(type);
        for (const int32_t placed : asset->ownedEmitters) FreeEmitterAsset(size_t(placed));
        for (const int32_t owned : asset->ownedTypes) ParticleType_Destroy(owned);
        MEM_FREE(asset->name);
        delete asset;
    }
};

// A reference shares a type that exists already and stays outside the asset's ownership. A struct
// makes a new type, which ReadEmitter then records as owned.
void ReadPartType(AddBuild& build, const RValue* v, int32_t emitter)
{
    if (Value_Kind(v) == VALUE_REF) {
        if (Value_RefType(v) != REFTYPE_PARTICLE_TYPE)
            Fail("%s emitters[%d].parttype invalid type (%s) needs to be a particle type ref", kAddName, emitter, Value_KindName(v));
        build.emitter->parttype = int32_t(uint32_t(v->payload));
        return;
    }
    if (!IsStruct(v)) Fail("%s emitters[%d].parttype invalid type (%s) needs to be a particle type ref or a struct", kAddName, emitter, Value_KindName(v));
    // Stored in the build before any key is read, so that a failure halfway through the keys still
    // destroys the type.
    build.type = ParticleType_Create();
    CParticleType* t = ParticleType_Get(build.type);
    for (const TypeKey& key : kTypeKeys) {
        if (const RValue* member = MemberOf(v->obj, key.name)) ReadTypeKey(t, key, member, emitter);
    }
    // No key sets the mode, so it is fixed here to the same value that TypeOfRecord gives to
    // loaded types.
    t->color_mode = 2;
    build.emitter->parttype = build.type;
}

// Builds one emitter, places it in the shared table and records it in the asset. Nothing enters
// the table until all keys, including the type, have been accepted.
void ReadEmitter(AddBuild& build, const RValue* v, int32_t emitter)
{
    if (!IsStruct(v)) Fail("%s emitters[%d] invalid type (%s) needs to be a struct", kAddName, emitter, Value_KindName(v));
    build.emitter = new CParticleEmitter;
    build.emitter->exists = false;
    for (const EmitterKey& key : kEmitterKeys) {
        if (const RValue* member = MemberOf(v->obj, key.name)) ReadEmitterKey(build.emitter, key, member, emitter);
    }
    if (const RValue* type = MemberOf(v->obj, "parttype")) ReadPartType(build, type, emitter);
    // Takes the lowest empty entry, or appends one: with entries 0 and 2 in use, the emitter goes
    // to 1. Unlike system indices, emitter indices are therefore used again.
    size_t slot = 0;
    while (slot < s_emitterAssets.size() && s_emitterAssets[slot] != nullptr) ++slot;
    if (slot == s_emitterAssets.size()) s_emitterAssets.push_back(nullptr);
    s_emitterAssets[slot] = build.emitter;
    // The table holds the emitter now. Clearing the field keeps Release from freeing it a second
    // time when a later emitter fails.
    build.emitter = nullptr;
    build.asset->emitters.push_back(int32_t(slot));
    // Holds the same index as the line above, but for ownership: Release and ParticleAsset_Delete
    // free the emitters named here.
    build.asset->ownedEmitters.push_back(int32_t(slot));
    // With a referenced type or no type at all this is still -1, and nothing is recorded as owned.
    if (build.type >= 0) build.asset->ownedTypes.push_back(build.type);
    build.type = -1;
}

// Fills the asset from the struct's own keys, then its emitters in array order. Missing keys keep
// the defaults, and an asset without an "emitters" key is valid.
void ReadAsset(AddBuild& build, ZBObjectBase* object)
{
    CParticleSystemAsset* a = build.asset;
    if (const RValue* v = MemberOf(object, "xorigin")) {
        if (!IsReal(v)) Fail("%s xorigin invalid type (%s) needs to be a number", kAddName, Value_KindName(v));
        a->xorigin = Real_TruncInt32(v->real);
    }
    if (const RValue* v = MemberOf(object, "yorigin")) {
        if (!IsReal(v)) Fail("%s yorigin invalid type (%s) needs to be a number", kAddName, Value_KindName(v));
        a->yorigin = Real_TruncInt32(v->real);
    }
    if (const RValue* v = MemberOf(object, "oldtonew")) {
        if (!IsTruth(v)) Fail("%s oldtonew invalid type (%s) needs to be a bool", kAddName, Value_KindName(v));
        // Stored inverted, to match the field of the data file record.
        a->newToOld = Truth(v) ? 0 : 1;
    }
    if (const RValue* v = MemberOf(object, "global_space")) {
        if (!IsTruth(v)) Fail("%s global_space invalid type (%s) needs to be a bool", kAddName, Value_KindName(v));
        a->globalSpace = Truth(v);
    }
    const RValue* list = MemberOf(object, "emitters");
    if (list == nullptr) return;
    if (Value_Kind(list) != VALUE_ARRAY) Fail("%s emitters invalid type (%s) needs to be an array", kAddName, Value_KindName(list));
    const int32_t count = list->arr != nullptr ? list->arr->length : 0;
    for (int32_t i = 0; i < count; ++i) ReadEmitter(build, &list->arr->items[i], i);
}

} // namespace

// Returns the new asset's index, or -1 after raising a script error. An argument that is no struct
// fails before a table entry is taken; later failures use one up.
int32_t ParticleAsset_AddFromStruct(const RValue* value)
{
    if (!IsStruct(value)) {
        RaiseScriptError("%s argument 0 invalid type (%s) needs to be a struct", kAddName, Value_KindName(value));
        return -1;
    }
    AddBuild build;
    build.asset = new CParticleSystemAsset;
    build.asset->index = int32_t(s_systemAssets.size());
    // The entry is taken at once: a failed call leaves it empty, so that
    // indices are never given out twice.
    s_systemAssets.push_back(nullptr);
    try {
        ReadAsset(build, value->obj);
    } catch (const AddFailure& failure) {
        // The message lives in the exception object, so it can still be read after the build has
        // been released.
        build.Release();
        RaiseScriptErrorText(failure.text.c_str());
        return -1;
    }
    // The asset becomes visible here, once complete; until then a lookup of its index gives null.
    s_systemAssets[size_t(build.asset->index)] = build.asset;
    return build.asset->index;
}

namespace {

// The index passes through uint32_t so that a negative one does not spread sign bits over the
// type: type 3 with index -1 gives 0x00000003FFFFFFFF.
int64_t RefPayload(int32_t type, int32_t index) { return int64_t(uint64_t(uint32_t(type)) << 32 | uint32_t(index)); }

// A new plain struct in `out`, kept as the collector's root while it is
// filled (the caller pops it).
ZBObjectBase* BeginStruct(RValue* out)
{
    Value_InitUnset(out);
    Value_NewStruct(out);
    Struct_MakePlain(out);
    GC_PushRoot(out->obj);
    return out->obj;
}

// Moves `value` into the member (the struct keeps its own copy).
void SetMemberTaken(ZBObjectBase* object, const char* name, RValue* value)
{
    object->SetMemberValue(name, value, VALUE_FLAGS_ALL);
    Value_Free(value);
}

// Writes a type with the key names the struct form reads, plus "ind" and the extra colour members.
void TypeInfo(RValue* out, int32_t index, const CParticleType* t)
{
    ZBObjectBase* s = BeginStruct(out);
    s->SetMemberRef("ind", RefPayload(REFTYPE_PARTICLE_TYPE, index), VALUE_FLAGS_ALL);
    s->SetMemberRef("sprite", RefPayload(REFTYPE_SPRITE, t->sprite), VALUE_FLAGS_ALL);
    for (const TypeKey& key : kTypeKeys) {
        switch (key.kind) {
        case TypeKeyKind::Real: s->SetMemberReal(key.name, t->*key.real, VALUE_FLAGS_ALL); break;
        case TypeKeyKind::Whole:
        case TypeKeyKind::Shape: s->SetMemberReal(key.name, t->*key.whole, VALUE_FLAGS_ALL); break;
        case TypeKeyKind::Truth: s->SetMemberBool(key.name, t->*key.truth, VALUE_FLAGS_ALL); break;
        case TypeKeyKind::TypeRef: s->SetMemberRef(key.name, RefPayload(REFTYPE_PARTICLE_TYPE, t->*key.whole), VALUE_FLAGS_ALL); break;
        // Already written above the loop as a reference.
        case TypeKeyKind::Sprite: break;
        case TypeKeyKind::Colour: {
            // The info shows the colour mode and all six words where the
            // struct form reads its three colours.
            if (key.colour != &CParticleType::color1) break;
            // The table has three colour rows, and the first one writes the whole group; the other
            // two leave at the check above, so each member is set once.
            s->SetMemberReal("color_mode", t->color_mode, VALUE_FLAGS_ALL);
            const uint32_t colours[6] = {t->color1, t->color2, t->color3, t->color4, t->color5, t->color6};
            const char* names[6] = {"color1", "color2", "color3", "color4", "color5", "color6"};
            for (int32_t i = 0; i < 6; ++i) s->SetMemberReal(names[i], double(colours[i]), VALUE_FLAGS_ALL);
            break;
        }
        }
    }
    GC_PopRoot();
}

// The position is the emitter's place in the reported list, not its index in the asset table.
void EmitterInfo(RValue* out, int32_t position, const CParticleEmitter* e, bool runningSystem)
{
    ZBObjectBase* s = BeginStruct(out);
    s->SetMemberRef("ind", RefPayload(REFTYPE_PARTICLE_EMITTER, position), VALUE_FLAGS_ALL);
    s->SetMemberString("name", e->name != nullptr ? e->name : "", VALUE_FLAGS_ALL);
    for (const EmitterKey& key : kEmitterKeys) {
        switch (key.kind) {
        case EmitterKeyKind::Name: break;
        case EmitterKeyKind::Real: s->SetMemberReal(key.name, e->*key.real, VALUE_FLAGS_ALL); break;
        case EmitterKeyKind::Time: s->SetMemberReal(key.name, e->*key.time, VALUE_FLAGS_ALL); break;
        case EmitterKeyKind::Truth: s->SetMemberBool(key.name, e->*key.truth, VALUE_FLAGS_ALL); break;
        case EmitterKeyKind::Choice: s->SetMemberReal(key.name, e->*key.choice, VALUE_FLAGS_ALL); break;
        }
    }
    RValue type;
    const CParticleType* t = ParticleType_Get(e->parttype);
    // A running emitter with a number of 0 shows an undefined type, while an asset's emitter shows
    // its type whatever the number. A type index that finds nothing gives undefined as well.
    if (t != nullptr && !(runningSystem && e->number == 0)) {
        TypeInfo(&type, e->parttype, t);
    } else {
        Value_InitUndefined(&type);
    }
    SetMemberTaken(s, "parttype", &type);
    GC_PopRoot();
}

// Fills the array completely before attaching it to the info. Each element's local hold is dropped
// once the array has it.
void EmitterList(ZBObjectBase* info, const std::vector<const CParticleEmitter*>& emitters, bool runningSystem)
{
    RValue list;
    Value_InitUnset(&list);
    Array_MakeEmptyValue(&list, info);
    for (size_t i = 0; i < emitters.size(); ++i) {
        RValue element;
        EmitterInfo(&element, int32_t(i), emitters[i], runningSystem);
        Array_SetElement(&list, &element, nullptr, int32_t(i));
        Value_Free(&element);
    }
    SetMemberTaken(info, "emitters", &list);
}

} // namespace

// For a running system the index names the system, and its asset supplies just the name; if that
// asset is gone, the name is empty. When nothing is found, the result is left as it was.
void ParticleAsset_GetInfo(RValue& result, int32_t index, bool runningSystem)
{
    const CParticleSystem* system = runningSystem ? ParticleSystem_Find(index) : nullptr;
    const CParticleSystemAsset* asset = runningSystem ? (system != nullptr ? ParticleSystemAsset_Get(system->assetIndex) : nullptr)
                                                      : ParticleSystemAsset_Get(index);
    if (runningSystem ? system == nullptr : asset == nullptr) return;
    RValue out;
    ZBObjectBase* info = BeginStruct(&out);
    info->SetMemberString("name", asset != nullptr && asset->name != nullptr ? asset->name : "", VALUE_FLAGS_ALL);
    std::vector<const CParticleEmitter*> emitters;
    if (runningSystem) {
        info->SetMemberReal("xorigin", system->xorigin, VALUE_FLAGS_ALL);
        info->SetMemberReal("yorigin", system->yorigin, VALUE_FLAGS_ALL);
        info->SetMemberReal("xdraw", system->x, VALUE_FLAGS_ALL);
        info->SetMemberReal("ydraw", system->y, VALUE_FLAGS_ALL);
        info->SetMemberBool("oldtonew", system->oldToNew, VALUE_FLAGS_ALL);
        info->SetMemberBool("global_space", system->globalSpace, VALUE_FLAGS_ALL);
        info->SetMemberReal("angle", system->angle, VALUE_FLAGS_ALL);
        info->SetMemberReal("color", double(system->color), VALUE_FLAGS_ALL);
        for (const CParticleEmitter* e : system->emitters) {
            if (e->exists) emitters.push_back(e);
        }
    } else {
        // Gives the same members as a running system except "angle" and "color", which an asset
        // does not have; the drawing position is reported as 0.
        info->SetMemberReal("xorigin", asset->xorigin, VALUE_FLAGS_ALL);
        info->SetMemberReal("yorigin", asset->yorigin, VALUE_FLAGS_ALL);
        info->SetMemberReal("xdraw", 0, VALUE_FLAGS_ALL);
        info->SetMemberReal("ydraw", 0, VALUE_FLAGS_ALL);
        info->SetMemberBool("oldtonew", asset->newToOld == 0, VALUE_FLAGS_ALL);
        info->SetMemberBool("global_space", asset->globalSpace, VALUE_FLAGS_ALL);
        // Reversed so that the order shown matches the order in which Instantiate creates the
        // emitters.
        for (auto it = asset->emitters.rbegin(); it != asset->emitters.rend(); ++it) {
            if (const CParticleEmitter* e = ParticleEmitterAsset_Get(*it)) emitters.push_back(e);
        }
    }
    EmitterList(info, emitters, runningSystem);
    GC_PopRoot();
    Value_Free(&result);
    // A plain copy that hands the struct over to the result, so out must not be freed afterwards.
    result = out;
}
