// The particle built-ins: types, particle-system assets, systems, particles,
// emitters and the simple effects. Each handler reads and checks its
// arguments, then calls the particle operations, which ignore what has
// vanished since.
#include "particle/Particle_Functions.h"

#include "code/Code_Conversions.h"
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "particle/Particle_Assets.h"
#include "particle/Particle_Effects.h"
#include "particle/Particle_Main.h"
#include "room/Layer_Record.h"
#include "room/Room_Layers.h"
#include "room/Room_Layers_Functions.h"
#include "sprite/Sprite_Main.h"

namespace {

// How strictly an argument is read. Checked is the normal mode. Unchecked sets the readers' flag
// that lets a reference to something gone through to the operation. Lenient bypasses the readers
// altogether and turns what doesn't fit into -1, which the exists built-ins need: a question about
// a missing thing must answer 0, not raise an error.
enum class Check { Checked, Unchecked, Lenient };

// A reference of the type or a number; anything else is -1, unreported.
int32_t LenientIndex(const RValue* args, int32_t n, int32_t refType)
{
    const RValue* v = &args[n];
    const uint32_t kind = Value_Kind(v);
    // The index is the low 32 bits of the payload. The type must match first, because indexes of
    // different kinds overlap: a sprite reference with index 3 gives -1 here, where a bare 3 would
    // make part_type_exists answer for particle type 3.
    if (kind == VALUE_REF) return Value_RefType(v) == refType ? int32_t(uint32_t(v->payload)) : -1;
    // Strings, undefined and other non-numeric values stop here with -1, so Arg_GetInt32 is not
    // called on them.
    return kind == VALUE_REAL || Value_IsNumericKind(kind) ? Arg_GetInt32(args, n) : -1;
}

// Systems are validated through ParticleSystem_Exists, not against a count and table as types and
// sprites are. The mode defaults to Checked, so a handler that must accept a vanished system has
// to say so.
int32_t SystemArg(const RValue* args, int32_t n, Check check = Check::Checked)
{
    if (check == Check::Lenient) return LenientIndex(args, n, REFTYPE_PARTICLE_SYSTEM_INSTANCE);
    return Arg_GetRefChecked(args, n, REFTYPE_PARTICLE_SYSTEM_INSTANCE, &ParticleSystem_Exists, check == Check::Unchecked, false);
}

// An index into the system's emitter list; a destroyed emitter whose entry
// is still there passes.
int32_t EmitterArg(const RValue* args, int32_t n, int32_t system, Check check = Check::Checked)
{
    // Returns before the system is looked up, so part_emitter_exists can pass the -1 that a
    // Lenient SystemArg may have given.
    if (check == Check::Lenient) return LenientIndex(args, n, REFTYPE_PARTICLE_EMITTER);
    // The system may be missing, as when part_emitter_destroy read it Unchecked. The count is then
    // 0 and the table null, so no index counts as an existing emitter.
    const CParticleSystem* s = ParticleSystem_Find(system);
    const int32_t count = s != nullptr ? int32_t(s->emitters.size()) : 0;
    // The cast views the list as an array of plain pointers, so its elements must each be laid out
    // as exactly one pointer. The address holds only until the list grows or shrinks; it is used
    // at once and must not be kept.
    void* const* table = s != nullptr ? reinterpret_cast<void* const*>(s->emitters.data()) : nullptr;
    return Arg_GetRef(args, n, REFTYPE_PARTICLE_EMITTER, count, table, check == Check::Unchecked, false);
}

// Count and table are fetched anew on each call, so types created or destroyed since the last one
// are taken into account.
int32_t TypeArg(const RValue* args, int32_t n, Check check = Check::Checked)
{
    if (check == Check::Lenient) return LenientIndex(args, n, REFTYPE_PARTICLE_TYPE);
    return Arg_GetRef(args, n, REFTYPE_PARTICLE_TYPE, ParticleType_Count(), ParticleType_Table(), check == Check::Unchecked, false);
}

// Has no mode parameter: a sprite is read the strict way, with both flags false.
int32_t SpriteArg(const RValue* args, int32_t n)
{
    return Arg_GetRef(args, n, REFTYPE_SPRITE, g_SpriteTable.count, reinterpret_cast<void* const*>(g_SpriteTable.items), false, false);
}

// The reference type of particle-system assets. particle_add stamps it on its result, and
// AssetArg, particle_exists and particle_get_info compare against it, so all of them must use this
// one value or a fresh asset's reference would be refused.
constexpr int32_t kRefAsset = 0x100000B;

// Unlike the other readers it is never lenient; particle_exists calls LenientIndex itself with the
// same reference type.
int32_t AssetArg(const RValue* args, int32_t n) { return Arg_GetRefChecked(args, n, kRefAsset, &ParticleSystemAsset_Exists, false, false); }

// Read as a signed number, then reinterpreted with its bits unchanged: -1 becomes 0xFFFFFFFF.
uint32_t ColourArg(const RValue* args, int32_t n) { return uint32_t(Arg_GetInt32(args, n)); }

// A layer of the layer built-ins' target room: a name (case-insensitive),
// else a layer reference or id; an unknown one raises the layer error.
CLayer* LayerArg(const RValue* args, int32_t n)
{
    CRoom* room = Layer_GetTargetRoom();
    // Lookup comes first and covers names and ids alike; the argument's kind matters again only
    // for choosing the message.
    if (CLayer* layer = Layer_FromArgument(room, args, n)) return layer;
    const char* name = Builtin_GetName(g_CurrentBuiltin);
    if (Value_Kind(&args[n]) == VALUE_STRING) {
        // Messages count arguments from 1 while n counts from 0, so args[0] is reported as
        // argument 1.
        RaiseScriptError("%s invalid argument %d layer name (%s) does not exist", name, n + 1, Value_GetStringText(&args[n]));
    } else {
        RaiseScriptError("%s invalid argument %d layer ID (%d) does not exist", name, n + 1, int32_t(Arg_GetRefIndex(args, n, REFTYPE_LAYER, true)));
    }
    // Callers must test for null before using the layer; each one here then skips its operation.
    return nullptr;
}

// ---- types ----------------------------------------------------------------------------

void F_PartTypeCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_AssignRef(&result, REFTYPE_PARTICLE_TYPE, ParticleType_Create()); }

// Read strictly, whereas part_system_destroy and part_emitter_destroy read theirs Unchecked.
void F_PartTypeDestroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { ParticleType_Destroy(TypeArg(args, 0)); }

void F_PartTypeExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Answers with a real 1 or 0, as the system and emitter queries do; only particle_exists gives
    // a bool.
    Result_SetReal(result, ParticleType_Exists(TypeArg(args, 0, Check::Lenient)) ? 1 : 0);
}

void F_PartTypeClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { ParticleType_Clear(TypeArg(args, 0)); }

void F_PartTypeShape(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { ParticleType_SetShape(TypeArg(args, 0), Arg_GetInt32(args, 1)); }

void F_PartTypeSprite(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Reading the type in its own statement fixes that it is checked before the rest. C++ leaves
    // the evaluation order open among the arguments of a single call, so folding this into the
    // call below could change which bad argument is reported first.
    const int32_t type = TypeArg(args, 0);
    ParticleType_SetSprite(type, SpriteArg(args, 1), Arg_GetBool(args, 2), Arg_GetBool(args, 3), Arg_GetBool(args, 4));
}

void F_PartTypeSubimage(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    ParticleType_SetSubimage(TypeArg(args, 0), Arg_GetInt32(args, 1));
}

// Axes works as a bit mask, as the table's rows show: 1 is x, 2 is y, and 3 (1 | 2) sets both. The
// four reals sit at the same positions in all three built-ins.
template <int32_t Axes> void F_PartTypeSize(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t type = TypeArg(args, 0);
    ParticleType_SetSize(type, Axes, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4));
}

void F_PartTypeScale(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t type = TypeArg(args, 0);
    ParticleType_SetScale(type, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

void F_PartTypeLife(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t type = TypeArg(args, 0);
    ParticleType_SetLife(type, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

void F_PartTypeStep(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t type = TypeArg(args, 0);
    const int32_t number = Arg_GetInt32(args, 1);
    // The second type is read Unchecked, unlike the one being changed, so a type that does not
    // exist can be handed on to the setter. part_type_death does the same.
    ParticleType_SetStep(type, number, TypeArg(args, 2, Check::Unchecked));
}

void F_PartTypeDeath(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t type = TypeArg(args, 0);
    const int32_t number = Arg_GetInt32(args, 1);
    ParticleType_SetDeath(type, number, TypeArg(args, 2, Check::Unchecked));
}

// Reads the type and four reals, and hands them to `set`.
template <void (*Set)(int32_t, float, float, float, float)> void F_PartTypeFourReals(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The setter is a template argument, so each row of the table gets its own plain handler with
    // no state. A setter fits only if it takes the type and exactly four floats.
    const int32_t type = TypeArg(args, 0);
    Set(type, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4));
}

void F_PartTypeOrientation(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Has a trailing truth value after its four reals, which is why F_PartTypeFourReals cannot
    // serve it.
    const int32_t type = TypeArg(args, 0);
    ParticleType_SetOrientation(type, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                                Arg_GetBool(args, 5));
}

void F_PartTypeGravity(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t type = TypeArg(args, 0);
    ParticleType_SetGravity(type, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

// The colour setters: the mode and its `Count` colour words.
template <int32_t Mode, int32_t Count> void F_PartTypeColour(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Mode and Count are separate because the count does not determine the mode: color2 is <1, 2>
    // and color_mix is <5, 2>, both with two colours but different modes.
    const int32_t type = TypeArg(args, 0);
    // These words live on the stack and end with this handler, so a pointer to them must not be
    // kept past the call.
    uint32_t colours[Count];
    // The colours start at args[1], so a row's argument count must be Count + 1: color_rgb is <3,
    // 6>, reads args[1] to args[6] and is listed with 7.
    for (int32_t i = 0; i < Count; ++i) colours[i] = ColourArg(args, 1 + i);
    ParticleType_SetColours(type, Mode, colours, Count);
}

void F_PartTypeAlpha1(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { ParticleType_SetAlpha1(TypeArg(args, 0), Arg_GetFloat(args, 1)); }

void F_PartTypeAlpha2(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t type = TypeArg(args, 0);
    ParticleType_SetAlpha2(type, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

void F_PartTypeAlpha3(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t type = TypeArg(args, 0);
    ParticleType_SetAlpha3(type, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}

void F_PartTypeBlend(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { ParticleType_SetBlend(TypeArg(args, 0), Arg_GetBool(args, 1)); }

// An id of -1 is wrapped too, so a failed creation gives the script a system reference holding -1,
// not a value of another kind.
void SetSystemRef(RValue& result, int32_t id) { Value_AssignRef(&result, REFTYPE_PARTICLE_SYSTEM_INSTANCE, id); }

// ---- assets ------------------------------------------------------------------------------

void F_ParticleAdd(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The count is tested before args[0] is touched.
    if (argc != 1) {
        RaiseScriptError("%s: Illegal argument count expected 1 got %d", "particle_add", argc);
        return;
    }
    const int32_t index = ParticleAsset_AddFromStruct(&args[0]);
    // On a negative index the result is left as the caller set it up; no reference to -1 is made,
    // in contrast to SetSystemRef.
    if (index >= 0) Value_AssignRef(&result, kRefAsset, index);
}

void F_ParticleDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { ParticleAsset_Delete(AssetArg(args, 0)); }

void F_ParticleExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Goes through LenientIndex, so a reference of another type or a string is looked up as -1.
    Result_SetBool(result, ParticleSystemAsset_Exists(LenientIndex(args, 0, kRefAsset)));
}

void F_ParticleGetInfo(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The kind is tested first because the reference type has meaning only for a reference. A
    // plain number counts as an asset index: the number 4 describes asset 4 here, but system 4 in
    // part_system_get_info.
    const bool running = Value_Kind(&args[0]) == VALUE_REF && Value_RefType(&args[0]) == REFTYPE_PARTICLE_SYSTEM_INSTANCE;
    if (running) return ParticleAsset_GetInfo(result, SystemArg(args, 0), true);
    ParticleAsset_GetInfo(result, AssetArg(args, 0), false);
}

void F_PartSystemGetInfo(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { ParticleAsset_GetInfo(result, SystemArg(args, 0), true); }

void F_PartParticlesBurst(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Arguments are read one statement at a time, in script order, so the system is checked before
    // the asset.
    const int32_t system = SystemArg(args, 0);
    const float x = Arg_GetFloat(args, 1);
    const float y = Arg_GetFloat(args, 2);
    ParticleSystem_BurstAsset(system, x, y, AssetArg(args, 3));
}

// ---- systems -------------------------------------------------------------------------

int32_t InstantiateAsset(int32_t asset, int32_t layerId, bool persistent)
{
    // The asset is looked up again by index, and a null gives -1, which the callers store as their
    // result through SetSystemRef.
    const CParticleSystemAsset* a = ParticleSystemAsset_Get(asset);
    return a != nullptr ? a->Instantiate(layerId, persistent, nullptr, -1) : -1;
}

void F_PartSystemCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // With an argument the system is built from that asset, without one it starts empty. Both ways
    // pass layer id -1 and persistent as true; only part_system_create_layer lets the script
    // choose these.
    if (argc >= 1) return SetSystemRef(result, InstantiateAsset(AssetArg(args, 0), -1, true));
    SetSystemRef(result, ParticleSystem_CreateOnLayer(-1, true, -1));
}

void F_PartSystemCreateLayer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Set before anything can fail, so the result is a system reference to -1 when the layer is
    // not found.
    SetSystemRef(result, -1);
    const CLayer* layer = LayerArg(args, 0);
    if (layer == nullptr) return;
    // The argument count must be tested before args[1] is read, since the script may pass only the
    // layer. Persistence is then false, the opposite of part_system_create.
    const bool persistent = argc >= 2 && Arg_GetBool(args, 1);
    // The asset is the third argument, so a script that wants one must also give the persistent
    // flag.
    if (argc >= 3) return SetSystemRef(result, InstantiateAsset(AssetArg(args, 2), layer->m_id, persistent));
    SetSystemRef(result, ParticleSystem_CreateOnLayer(layer->m_id, persistent, -1));
}

// Read Unchecked, so destroying a system that is already gone passes through to an operation that
// ignores it.
void F_PartSystemDestroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { ParticleSystem_Destroy(SystemArg(args, 0, Check::Unchecked)); }

void F_PartSystemExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, ParticleSystem_Exists(SystemArg(args, 0, Check::Lenient)) ? 1 : 0);
}

void F_PartSystemClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { ParticleSystem_Reset(SystemArg(args, 0), true); }

void F_PartSystemDrawOrder(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t system = SystemArg(args, 0);
    ParticleSystem_SetDrawOrder(system, Arg_GetBool(args, 1));
}

void F_PartSystemDepth(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t system = SystemArg(args, 0);
    // The depth passes through a float, which holds whole numbers exactly only up to 16777216 in
    // magnitude.
    ParticleSystem_SetDepth(system, Arg_GetFloat(args, 1));
}

void F_PartSystemColour(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t system = SystemArg(args, 0);
    const uint32_t colour = ColourArg(args, 1);
    ParticleSystem_SetColour(system, colour, Arg_GetFloat(args, 2));
}

void F_PartSystemPosition(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t system = SystemArg(args, 0);
    const float x = Arg_GetFloat(args, 1);
    ParticleSystem_SetPosition(system, x, Arg_GetFloat(args, 2));
}

void F_PartSystemAngle(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t system = SystemArg(args, 0);
    ParticleSystem_SetAngle(system, Arg_GetFloat(args, 1));
}

// The flag setters: a system and a truth value.
template <void (*Set)(int32_t, bool)> void F_PartSystemFlag(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Shared by the automatic update, automatic draw and global space rows, which differ only in
    // the setter given as template argument.
    const int32_t system = SystemArg(args, 0);
    Set(system, Arg_GetBool(args, 1));
}

// Updates the system on request; the handler does not consult the automatic update flag, so a
// script that steps a system itself normally turns that flag off first.
void F_PartSystemUpdate(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { ParticleSystem_Update(SystemArg(args, 0)); }

void F_PartSystemDrawIt(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { ParticleSystem_DrawIt(SystemArg(args, 0)); }

void F_PartSystemGetLayer(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Returned as a plain real, not a layer reference. LayerArg accepts ids as well, so the value
    // can be given back to part_system_layer.
    Result_SetReal(result, ParticleSystem_GetLayer(SystemArg(args, 0)));
}

void F_PartSystemLayer(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t system = SystemArg(args, 0);
    // With an unknown layer the error is raised and the system stays on the layer it has.
    if (const CLayer* layer = LayerArg(args, 1)) ParticleSystem_MoveToLayer(system, layer->m_id);
}

// ---- particles ------------------------------------------------------------------------

void F_PartParticlesCreate(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t system = SystemArg(args, 0);
    const float x = Arg_GetFloat(args, 1);
    const float y = Arg_GetFloat(args, 2);
    // System, position and type are read in order before the number, so a bad system is reported
    // ahead of a bad type.
    const int32_t type = TypeArg(args, 3);
    ParticleSystem_CreateParticles(system, x, y, type, Arg_GetInt32(args, 4));
}

void F_PartParticlesCreateColour(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t system = SystemArg(args, 0);
    const float x = Arg_GetFloat(args, 1);
    const float y = Arg_GetFloat(args, 2);
    const int32_t type = TypeArg(args, 3);
    const uint32_t colour = ColourArg(args, 4);
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, Arg_GetInt32(args, 5));
}

void F_PartParticlesClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { ParticleSystem_ClearParticles(SystemArg(args, 0)); }

void F_PartParticlesCount(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, ParticleSystem_CountParticles(SystemArg(args, 0)));
}

// ---- emitters ---------------------------------------------------------------------------

void F_PartEmitterCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Value_AssignRef(&result, REFTYPE_PARTICLE_EMITTER, ParticleEmitter_Create(SystemArg(args, 0)));
}

void F_PartEmitterDestroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Both reads are Unchecked and both have to be: once the system is gone, EmitterArg sees an
    // empty list, and a strict read would find no emitter valid.
    const int32_t system = SystemArg(args, 0, Check::Unchecked);
    ParticleEmitter_Destroy(system, EmitterArg(args, 1, system, Check::Unchecked));
}

void F_PartEmitterDestroyAll(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { ParticleEmitter_DestroyAll(SystemArg(args, 0)); }

void F_PartEmitterEnable(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t system = SystemArg(args, 0);
    const int32_t emitter = EmitterArg(args, 1, system);
    ParticleEmitter_SetEnabled(system, emitter, Arg_GetBool(args, 2));
}

void F_PartEmitterExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Lenient for both arguments, so a vanished system or a wrong kind of value leads to the
    // answer 0.
    const int32_t system = SystemArg(args, 0, Check::Lenient);
    Result_SetReal(result, ParticleEmitter_Exists(system, EmitterArg(args, 1, system, Check::Lenient)) ? 1 : 0);
}

void F_PartEmitterClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t system = SystemArg(args, 0);
    ParticleEmitter_Reset(system, EmitterArg(args, 1, system));
}

void F_PartEmitterRegion(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t system = SystemArg(args, 0);
    const int32_t emitter = EmitterArg(args, 1, system);
    float edges[4];
    // The loop reads args[2] to args[5] in order; spread over the call's own arguments, the reads
    // could happen in any order. The shape follows at args[6] and the last number at args[7].
    for (int32_t i = 0; i < 4; ++i) edges[i] = Arg_GetFloat(args, 2 + i);
    const int32_t shape = Arg_GetInt32(args, 6);
    ParticleEmitter_SetRegion(system, emitter, edges[0], edges[1], edges[2], edges[3], shape, Arg_GetInt32(args, 7));
}

// part_emitter_burst and part_emitter_stream: the number is truncated to a
// whole number first. A stream's emitter is checked by the stream itself,
// which reports an index outside the list on the debug console.
template <void (*Emit)(int32_t, int32_t, int32_t, float), Check EmitterCheck>
void F_PartEmitterEmit(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t system = SystemArg(args, 0);
    // The mode comes from the table's row: Checked for the burst, Unchecked for the stream.
    const int32_t emitter = EmitterArg(args, 1, system, EmitterCheck);
    const int32_t type = TypeArg(args, 2);
    // The fraction is dropped, not rounded: 2.9 becomes 2 and 0.5 becomes 0. The whole number is
    // turned back into a float because both Emit functions take one.
    Emit(system, emitter, type, float(Real_TruncInt32(Arg_GetFloat(args, 3))));
}

// part_emitter_delay and part_emitter_interval: a range and a time unit.
template <void (*Set)(int32_t, int32_t, double, double, int32_t)> void F_PartEmitterTiming(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t system = SystemArg(args, 0);
    const int32_t emitter = EmitterArg(args, 1, system);
    // Read as floats and only then widened, so a script's 0.1 reaches the setter as about
    // 0.10000000149.
    const double min = Arg_GetFloat(args, 2);
    const double max = Arg_GetFloat(args, 3);
    const int32_t unit = Arg_GetInt32(args, 4);
    // The unit is tested after all arguments are read and before Set runs, so a bad unit leaves
    // the emitter's timing as it was. The 5 in the message is args[4] counted from 1.
    if (unit != kTimeUnitSeconds && unit != kTimeUnitFrames) {
        RaiseScriptError("%s invalid argument %d expecting a time source unit", Builtin_GetName(g_CurrentBuiltin), 5);
        return;
    }
    Set(system, emitter, min, max, unit);
}

void F_PartEmitterRelative(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t system = SystemArg(args, 0);
    const int32_t emitter = EmitterArg(args, 1, system);
    ParticleEmitter_SetRelative(system, emitter, Arg_GetBool(args, 2));
}

// ---- simple effects ----------------------------------------------------------------------

// The kind, x, y, size and colour from argument n on, into the system.
void CreateEffect(int32_t system, const RValue* args, int32_t n)
{
    // The colour is the last one read, at n + 4. The global built-ins pass n = 0 and need 5
    // arguments; the layer and depth ones have their target at args[0], pass n = 1 and need 6. The
    // kind is not checked here, as SimpleEffect_Create ignores unknown ones.
    const int32_t kind = Arg_GetInt32(args, n);
    const float x = Arg_GetFloat(args, n + 1);
    const float y = Arg_GetFloat(args, n + 2);
    const int32_t size = Arg_GetInt32(args, n + 3);
    SimpleEffect_Create(system, kind, x, y, size, ColourArg(args, n + 4));
}

// The template takes the address of the global id, not its value, so the handler sees the id as it
// is at each call, including one made a moment before.
template <int32_t* System> void F_EffectCreateGlobal(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Must come before *System is read for the effect, or the first one would go to system -1. One
    // call makes both global systems, so the first effect below also prepares the one above.
    if (*System == -1) SimpleEffect_EnsureResources();
    CreateEffect(*System, args, 0);
}

void F_EffectCreateDepth(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CRoom* room = Layer_GetTargetRoom();
    // Without a target room there is nowhere to put a layer, so the call does nothing and raises
    // no error.
    if (room == nullptr) return;
    const int32_t depth = Arg_GetInt32(args, 0);
    CLayer* layer = Layer_FindAtDepth(room, depth, true);
    // A depth with no matching layer gets a new dynamic one, so unlike effect_create_layer this
    // built-in needs no layer set up by the script.
    if (layer == nullptr) layer = Layer_CreateDynamic(room, depth);
    CreateEffect(SimpleEffect_LayerSystem(layer), args, 1);
}

void F_EffectCreateLayer(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // An unknown layer raises its error in LayerArg, and no effect or system is made.
    if (CLayer* layer = LayerArg(args, 0)) CreateEffect(SimpleEffect_LayerSystem(layer), args, 1);
}

// Reaches only the two global systems; effects made on a layer or at a depth live in the layers'
// own systems and stay.
void F_EffectClear(RValue&, CInstance*, CInstance*, int32_t, RValue*) { SimpleEffect_Clear(); }

// Script name, handler and argument count. Most handlers index args without looking at argc, so a
// row's count must cover the highest index read: part_emitter_region reads up to args[7] and is
// listed with 8. The two rows with -1 take a varying number, and their handlers test argc
// themselves. The color and colour spellings are separate rows that must name the same handler and
// template arguments.
const BuiltinRow kParticleBuiltins[] = {
    {"part_type_create", F_PartTypeCreate, 0},
    {"part_type_destroy", F_PartTypeDestroy, 1},
    {"part_type_exists", F_PartTypeExists, 1},
    {"part_type_clear", F_PartTypeClear, 1},
    {"part_type_shape", F_PartTypeShape, 2},
    {"part_type_sprite", F_PartTypeSprite, 5},
    {"part_type_subimage", F_PartTypeSubimage, 2},
    {"part_type_size", F_PartTypeSize<3>, 5},
    {"part_type_size_x", F_PartTypeSize<1>, 5},
    {"part_type_size_y", F_PartTypeSize<2>, 5},
    {"part_type_scale", F_PartTypeScale, 3},
    {"part_type_life", F_PartTypeLife, 3},
    {"part_type_step", F_PartTypeStep, 3},
    {"part_type_death", F_PartTypeDeath, 3},
    {"part_type_speed", F_PartTypeFourReals<ParticleType_SetSpeed>, 5},
    {"part_type_direction", F_PartTypeFourReals<ParticleType_SetDirection>, 5},
    {"part_type_orientation", F_PartTypeOrientation, 6},
    {"part_type_gravity", F_PartTypeGravity, 3},
    {"part_type_color_mix", F_PartTypeColour<5, 2>, 3},
    {"part_type_color_rgb", F_PartTypeColour<3, 6>, 7},
    {"part_type_color_hsv", F_PartTypeColour<4, 6>, 7},
    {"part_type_color1", F_PartTypeColour<0, 1>, 2},
    {"part_type_color2", F_PartTypeColour<1, 2>, 3},
    {"part_type_color3", F_PartTypeColour<2, 3>, 4},
    {"part_type_colour_mix", F_PartTypeColour<5, 2>, 3},
    {"part_type_colour_rgb", F_PartTypeColour<3, 6>, 7},
    {"part_type_colour_hsv", F_PartTypeColour<4, 6>, 7},
    {"part_type_colour1", F_PartTypeColour<0, 1>, 2},
    {"part_type_colour2", F_PartTypeColour<1, 2>, 3},
    {"part_type_colour3", F_PartTypeColour<2, 3>, 4},
    {"part_type_alpha1", F_PartTypeAlpha1, 2},
    {"part_type_alpha2", F_PartTypeAlpha2, 3},
    {"part_type_alpha3", F_PartTypeAlpha3, 4},
    {"part_type_blend", F_PartTypeBlend, 2},
    {"particle_add", F_ParticleAdd, 1},
    {"particle_delete", F_ParticleDelete, 1},
    {"particle_exists", F_ParticleExists, 1},
    {"particle_get_info", F_ParticleGetInfo, 1},
    {"part_system_create", F_PartSystemCreate, -1},
    {"part_system_destroy", F_PartSystemDestroy, 1},
    {"part_system_exists", F_PartSystemExists, 1},
    {"part_system_clear", F_PartSystemClear, 1},
    {"part_system_draw_order", F_PartSystemDrawOrder, 2},
    {"part_system_depth", F_PartSystemDepth, 2},
    {"part_system_color", F_PartSystemColour, 3},
    {"part_system_colour", F_PartSystemColour, 3},
    {"part_system_position", F_PartSystemPosition, 3},
    {"part_system_angle", F_PartSystemAngle, 2},
    {"part_system_automatic_update", F_PartSystemFlag<ParticleSystem_SetAutoUpdate>, 2},
    {"part_system_automatic_draw", F_PartSystemFlag<ParticleSystem_SetAutoDraw>, 2},
    {"part_system_update", F_PartSystemUpdate, 1},
    {"part_system_drawit", F_PartSystemDrawIt, 1},
    {"part_system_create_layer", F_PartSystemCreateLayer, -1},
    {"part_system_get_layer", F_PartSystemGetLayer, 1},
    {"part_system_layer", F_PartSystemLayer, 2},
    {"part_system_global_space", F_PartSystemFlag<ParticleSystem_SetGlobalSpace>, 2},
    {"part_system_get_info", F_PartSystemGetInfo, 1},
    {"part_particles_create", F_PartParticlesCreate, 5},
    {"part_particles_create_color", F_PartParticlesCreateColour, 6},
    {"part_particles_create_colour", F_PartParticlesCreateColour, 6},
    {"part_particles_burst", F_PartParticlesBurst, 4},
    {"part_particles_clear", F_PartParticlesClear, 1},
    {"part_particles_count", F_PartParticlesCount, 1},
    {"part_emitter_create", F_PartEmitterCreate, 1},
    {"part_emitter_destroy", F_PartEmitterDestroy, 2},
    {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1},
    {"part_emitter_enable", F_PartEmitterEnable, 3},
    {"part_emitter_exists", F_PartEmitterExists, 2},
    {"part_emitter_clear", F_PartEmitterClear, 2},
    {"part_emitter_region", F_PartEmitterRegion, 8},
    {"part_emitter_burst", F_PartEmitterEmit<ParticleEmitter_Burst, Check::Checked>, 4},
    {"part_emitter_stream", F_PartEmitterEmit<ParticleEmitter_SetStream, Check::Unchecked>, 4},
    {"part_emitter_delay", F_PartEmitterTiming<ParticleEmitter_SetDelay>, 5},
    {"part_emitter_interval", F_PartEmitterTiming<ParticleEmitter_SetInterval>, 5},
    {"part_emitter_relative", F_PartEmitterRelative, 3},
    {"effect_create_below", F_EffectCreateGlobal<&g_SimpleEffectSystemBelow>, 5},
    {"effect_create_above", F_EffectCreateGlobal<&g_SimpleEffectSystemAbove>, 5},
    {"effect_create_layer", F_EffectCreateLayer, 6},
    {"effect_create_depth", F_EffectCreateDepth, 6},
    {"effect_clear", F_EffectClear, 0},
};

} // namespace

// The only function here visible outside the file, since the handlers and the table sit in the
// unnamed namespace. A new built-in becomes reachable by adding its row to the table.
void Particle_InitFunctions() { Function_AddRows(kParticleBuiltins); }
