// The physics particle built-ins: single particles, groups, their data and
// their drawing, in room units over the world's scale. Each checks the
// world first with its own message and returns -1 where it reads.
#include <vector>

#include "base/MathConstants.h"
#include "buffer/Buffer_Table.h"
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "function/Function_Data_Structures.h"
#include "function/Function_Physics.h"
#include "function/Function_Shared.h"
#include "physics/Physics_Main.h"
#include "sprite/Sprite_Main.h"

namespace {

// The world, or null after "<name>() The current room does not have a
// physics world representation".
CPhysicsWorld* ParticleWorld(const char* name)
{
    // The world is looked up afresh on every call and no handler keeps the pointer, so each
    // built-in acts on the world that is current at that moment.
    CPhysicsWorld* world = Physics_CurrentWorld();
    // The null still goes back to the caller after the error is raised, so a handler must test the
    // pointer before using it.
    if (world == nullptr) RaiseScriptError("%s() The current room does not have a physics world representation", name);
    return world;
}

// Wraps a handler with an argument count check. Both parameters are fixed at compile time, so each
// instantiation is a plain function with the handler signature and fits a table row. The handlers
// index args without looking at argc, so kReads must be at least the highest index read plus one:
// F_ParticleCreate reads up to index 7 and needs 8.
template <BuiltinHandler kHandler, int32_t kReads> void ParticleCounted(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    // Extra arguments pass. With kReads 1, an argc of 2 goes through and an argc of 0 is refused;
    // with kReads 0 the test stops nothing.
    if (argc < kReads) {
        // The wrapper is not given a name of its own, so it takes it from the built-in being run.
        // The count in the message is kReads, not the registered count. The handler has not run at
        // this point, so result is left untouched.
        RaiseScriptError("%s() :: expects %d arguments, got %d", Builtin_GetName(g_CurrentBuiltin), kReads, argc);
        return;
    }
    kHandler(result, self, other, argc, args);
}

// The -1 goes in first, so it stands when there is no world; otherwise what CreateParticle returns
// replaces it. The values are passed on as read, with no scaling here. C++ fixes no order for
// evaluating the arguments of one call, so the Arg_ readers must not depend on one another.
void F_ParticleCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_create"))
        Result_SetReal(result, world->CreateParticle(Arg_GetUInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                                                     Arg_GetFloat(args, 4), Arg_GetInt32(args, 5), Arg_GetFloat(args, 6), Arg_GetInt64(args, 7)));
}

// A command with no answer: result is not written, with or without a world.
void F_ParticleDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_delete")) world->DeleteParticle(Arg_GetInt32(args, 0));
}

// The result is written once a world has been found, with the value the world's delete call gives
// back.
void F_ParticleDeleteRegionCircle(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_delete_region_circle"))
        Result_SetReal(result, world->DeleteParticlesInCircle(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2)));
}

void F_ParticleDeleteRegionBox(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_delete_region_box"))
        Result_SetReal(result, world->DeleteParticlesInBox(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3)));
}

// Takes its polygon from a list data structure holding flat pairs, x then y, and turns it into the
// float array the world call needs.
void F_ParticleDeleteRegionPoly(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    CPhysicsWorld* world = ParticleWorld("physics_particle_delete_region_poly");
    if (world == nullptr) return;
    const CDS_List* list = DsList_Get(Arg_GetInt32(args, 0));
    if (list == nullptr) return RaiseScriptError("Data structure with index does not exist.");
    // List items are script values, so they are converted into one contiguous block of floats. The
    // vector owns that block and frees it on return, after the world call has finished with it.
    std::vector<float> points;
    // Testing i + 1 keeps both reads inside the list and drops an odd item at the end. A list of 7
    // items gives i = 0, 2 and 4, so three points, and item 6 is ignored. A list of 0 or 1 items
    // gives no points.
    for (int32_t i = 0; i + 1 < list->Size(); i += 2) {
        points.push_back(float(Value_GetReal(list->ItemAt(i))));
        points.push_back(float(Value_GetReal(list->ItemAt(i + 1))));
    }
    // With no points there is nothing to delete, so the world is not called and result is not
    // written.
    if (points.empty()) return;
    // The count is in points, not floats: 6 floats are passed as 3.
    Result_SetReal(result, world->DeleteParticlesInPolygon(points.data(), int32_t(points.size() / 2)));
}

// The particle index is read as signed, the flags as an unsigned 32-bit value.
void F_ParticleSetFlags(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_delete")) world->SetParticleFlags(Arg_GetInt32(args, 0), Arg_GetUInt32(args, 1));
}

// Works on a whole category instead of one index. The category is read as 64 bits wide, so values
// beyond the 32-bit range can be told apart.
void F_ParticleSetCategoryFlags(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_delete"))
        world->SetParticleFlagsByCategory(Arg_GetInt64(args, 0), Arg_GetUInt32(args, 1));
}

// A sprite reference that may no longer name a sprite: null then.
CSprite* ParticleSprite(const RValue* args, int32_t n)
{
    // The reference is resolved to an index first, then the index to a sprite. The cast only
    // presents the typed sprite table as the generic pointer table the resolver takes.
    const int32_t index = Arg_GetRef(args, n, REFTYPE_SPRITE, g_SpriteTable.count, reinterpret_cast<void* const*>(g_SpriteTable.items), true, true);
    // Neither drawing handler tests this pointer, so a null goes on to the world's draw call as it
    // is.
    return Sprite_Get(index);
}

void F_ParticleDraw(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsWorld* world = ParticleWorld("physics_particles_draw"))
        world->DrawParticles(Arg_GetUInt32(args, 0), Arg_GetInt64(args, 1), ParticleSprite(args, 2), Arg_GetInt32(args, 3));
}

// Takes the four arguments of F_ParticleDraw in the same places, then five more. Argument 6 is an
// angle in degrees and is turned into radians on the way: 90 becomes about 1.5708. The other
// values are passed on unchanged.
void F_ParticleDrawExt(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsWorld* world = ParticleWorld("physics_particles_draw"))
        world->DrawParticlesExt(Arg_GetUInt32(args, 0), Arg_GetInt64(args, 1), ParticleSprite(args, 2), Arg_GetInt32(args, 3), Arg_GetFloat(args, 4),
                                Arg_GetFloat(args, 5), Arg_GetFloat(args, 6) * kPiF / 180.0f, Arg_GetInt32(args, 7), Arg_GetFloat(args, 8));
}

// A world without particles answers 0, which a script can tell from the -1 given when there is no
// world.
void F_ParticleCount(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, -1);
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_count")) Result_SetInt32(result, world->Particles().Count());
}

// Shared by the three data handlers. As with ParticleWorld, null comes back after the error has
// been raised, so the caller must test it before writing.
IBuffer* ParticleDataBuffer(const RValue* args, int32_t n)
{
    IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, n));
    if (buffer == nullptr) RaiseScriptError("Illegal Buffer Index");
    return buffer;
}

// The data goes out through the buffer, not the result, which stays -1 on every path here.
void F_ParticleGetData(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    CPhysicsWorld* world = ParticleWorld("physics_particle_data");
    if (world == nullptr) return;
    // The last two arguments are a first index and an end index that is not itself included, so 0
    // and the count cover the whole system.
    if (IBuffer* buffer = ParticleDataBuffer(args, 0)) world->WriteParticleData(buffer, Arg_GetUInt32(args, 1), 0, world->Particles().Count());
}

// One particle is written as a range of length one: index 5 becomes 5 to 6. It shares the writing
// code with the whole-system and group handlers.
void F_ParticleGetDataParticle(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    CPhysicsWorld* world = ParticleWorld("physics_particle_get_data_particle");
    if (world == nullptr) return;
    const int32_t index = Arg_GetInt32(args, 0);
    if (IBuffer* buffer = ParticleDataBuffer(args, 1)) world->WriteParticleData(buffer, Arg_GetUInt32(args, 2), index, index + 1);
}

// Writes the particles of one group. This relies on a group's particles lying next to each other
// in the system, so that a first index and a count describe them all.
void F_GroupGetData(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    CPhysicsWorld* world = ParticleWorld("physics_particle_group_get_data");
    if (world == nullptr) return;
    // The buffer is fetched before the group, so a bad buffer index is reported even when the
    // group is missing too.
    IBuffer* buffer = ParticleDataBuffer(args, 1);
    const qnphys::ParticleGroup* group = world->ParticleGroupAt(Arg_GetInt32(args, 0));
    // A missing group writes nothing and raises no error here. A group starting at 10 with 4
    // particles gives the range 10 to 14, which covers 10, 11, 12 and 13.
    if (buffer != nullptr && group != nullptr) world->WriteParticleData(buffer, Arg_GetUInt32(args, 2), group->First(), group->First() + group->Count());
}

// Opens a group description. The shape and point handlers below take no group index, and no
// handler stores anything itself, so the unfinished group lives in the world between script calls.
// The order is begin, then a shape, then end.
void F_GroupBegin(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_begin"))
        world->BeginParticleGroup(Arg_GetUInt32(args, 0), Arg_GetUInt32(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                                  Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), Arg_GetInt32(args, 8), Arg_GetFloat(args, 9),
                                  Arg_GetFloat(args, 10), Arg_GetInt64(args, 11));
}

void F_GroupCircle(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_circle")) world->SetGroupCircleShape(Arg_GetFloat(args, 0));
}

// The two sizes go to the world as given; no conversion to world scale is made here, as with the
// circle's radius.
void F_GroupBox(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_box")) world->SetGroupBoxShape(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}

// Carries no coordinates itself: they arrive one pair per call through F_GroupAddPoint.
void F_GroupPolygon(RValue&, CInstance*, CInstance*, int32_t, RValue*)
{
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_polygon")) world->SetGroupPolygonShape();
}

void F_GroupAddPoint(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_add_point")) world->AddGroupPoint(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}

// Closes the sequence started by F_GroupBegin. It is the one step of that sequence with a result,
// the value EndParticleGroup returns in place of the -1.
void F_GroupEnd(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, -1);
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_end")) Result_SetReal(result, world->EndParticleGroup());
}

void F_GroupJoin(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_join")) world->JoinParticleGroups(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}

void F_GroupDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_delete")) world->DeleteParticleGroup(Arg_GetInt32(args, 0));
}

// Three answers are possible: -1 without a world, 0 for a missing group, otherwise the group's
// count. A 0 therefore does not prove that the group exists.
void F_GroupCount(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    CPhysicsWorld* world = ParticleWorld("physics_particle_group_count");
    if (world == nullptr) return;
    const qnphys::ParticleGroup* group = world->ParticleGroupAt(Arg_GetInt32(args, 0));
    Result_SetInt32(result, group != nullptr ? group->Count() : 0);
}

// The group readings: 0 for a missing group, -1 without a world; each
// with the name its message gives.
using GroupReading = float (*)(CPhysicsWorld&, const qnphys::ParticleGroup&);
// Pairs the name used in the no-world message with the function that takes the reading. Readers
// get references, so world and group must both be known to exist before the call.
struct GroupReadingRow {
    const char* name;
    GroupReading read;
};

// The reverse of the conversion in F_ParticleDrawExt: a reading of pi radians comes out as 180.
float GroupDegrees(float radians) { return radians * 180.0f / kPiF; }
float GroupMass(CPhysicsWorld& w, const qnphys::ParticleGroup& g) { return w.Particles().GroupMass(&g); }
float GroupInertia(CPhysicsWorld& w, const qnphys::ParticleGroup& g) { return w.Particles().GroupInertia(&g); }
// Dividing by m_scale turns a world length into room units: with a scale of 0.1, a world x of 5
// reads as 50. The scale must not be zero.
float GroupCentreX(CPhysicsWorld& w, const qnphys::ParticleGroup& g) { return w.Particles().GroupCentre(&g).x / w.m_scale; }
float GroupCentreY(CPhysicsWorld& w, const qnphys::ParticleGroup& g) { return w.Particles().GroupCentre(&g).y / w.m_scale; }
// Velocity is a length over time, so it needs the same division as a position.
float GroupVelX(CPhysicsWorld& w, const qnphys::ParticleGroup& g) { return w.Particles().GroupVelocity(&g).x / w.m_scale; }
float GroupVelY(CPhysicsWorld& w, const qnphys::ParticleGroup& g) { return w.Particles().GroupVelocity(&g).y / w.m_scale; }
// An angular rate holds no length, so it is converted to degrees and not divided by the scale.
float GroupAngVel(CPhysicsWorld& w, const qnphys::ParticleGroup& g) { return GroupDegrees(w.Particles().GroupAngularVelocity(&g)); }
// Position and angle come from the group's own transform, while the centre above is asked of the
// particle system. The two points need not coincide.
float GroupPosX(CPhysicsWorld& w, const qnphys::ParticleGroup& g) { return g.GetTransform().p.x / w.m_scale; }
float GroupPosY(CPhysicsWorld& w, const qnphys::ParticleGroup& g) { return g.GetTransform().p.y / w.m_scale; }
float GroupAngle(CPhysicsWorld&, const qnphys::ParticleGroup& g) { return GroupDegrees(g.GetTransform().angle); }

// The position of a row is its identity: F_GroupRead<0> to F_GroupRead<9> in kParticleBuiltins
// pick rows by number. Inserting, removing or moving a row here shifts the readings behind the
// built-ins unless those numbers change with it.
constexpr GroupReadingRow kGroupReadings[] = {
    {"physics_particle_group_get_mass", GroupMass},       {"physics_particle_group_get_inertia", GroupInertia},
    {"physics_particle_group_get_centre_x", GroupCentreX}, {"physics_particle_group_get_centre_y", GroupCentreY},
    {"physics_particle_group_get_vel_x", GroupVelX},       {"physics_particle_group_get_vel_y", GroupVelY},
    {"physics_particle_group_get_x", GroupAngVel},         {"physics_particle_group_get_x", GroupPosX},
    {"physics_particle_group_get_y", GroupPosY},           {"physics_particle_group_get_angle", GroupAngle},
};

// One body serves all the group readings. The handler signature has no room for a row number, so
// it is a template parameter, and each row gets a function of its own.
template <int32_t kRow> void F_GroupRead(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    CPhysicsWorld* world = ParticleWorld(kGroupReadings[kRow].name);
    if (world == nullptr) return;
    const qnphys::ParticleGroup* group = world->ParticleGroupAt(Arg_GetInt32(args, 0));
    // The null test comes before the dereference because the reader takes a reference. The 0 for a
    // missing group replaces the -1 set above.
    Result_SetReal(result, group != nullptr ? kGroupReadings[kRow].read(*world, *group) : 0);
}

// The flags are set on the group itself, not through a world call. A missing group is passed over
// without an error.
void F_SetGroupFlags(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CPhysicsWorld* world = ParticleWorld("physics_particle_group_delete");
    if (world == nullptr) return;
    if (qnphys::ParticleGroup* group = world->ParticleGroupAt(Arg_GetInt32(args, 0))) group->SetFlags(Arg_GetUInt32(args, 1));
}

void F_GetGroupFlags(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    CPhysicsWorld* world = ParticleWorld("physics_particle_create");
    if (world == nullptr) return;
    const qnphys::ParticleGroup* group = world->ParticleGroupAt(Arg_GetInt32(args, 0));
    // A double holds every 32-bit flag value exactly, so no bit is lost in the script result.
    Result_SetReal(result, group != nullptr ? double(group->GetFlags()) : 0);
}

// The system settings: the radius in pixels, the others as the kit keeps them.
void F_GetMaxCount(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, -1);
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_max_count")) Result_SetInt32(result, world->Particles().m_maxCount);
}

void F_GetRadius(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, -1);
    // Undoes the multiplication in F_SetRadius. With a scale of 0.1, a radius set as 8 is stored
    // as 0.8 and reads back as 8, give or take float rounding.
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_radius")) Result_SetReal(result, world->Particles().m_radius / world->m_scale);
}

// The field is chosen by a pointer to member at compile time, so the simple float settings share
// one body. Its signature is not that of a handler, so small functions below wrap it and supply
// the message name. The value is not scaled, which makes it unfit for a length such as the radius.
template <float qnphys::Particles::*kField> void F_GetSetting(RValue& result, const char* name)
{
    Result_SetReal(result, -1);
    if (CPhysicsWorld* world = ParticleWorld(name)) Result_SetReal(result, world->Particles().*kField);
}

void F_GetDensity(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    F_GetSetting<&qnphys::Particles::m_density>(result, "physics_particle_density");
}
void F_GetDamping(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    F_GetSetting<&qnphys::Particles::m_damping>(result, "physics_particle_damping");
}
void F_GetGravityScale(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    F_GetSetting<&qnphys::Particles::m_gravityScale>(result, "physics_particle_gravity_scale");
}

void F_SetMaxCount(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Writes the limit straight into the particle system; this handler does nothing to particles
    // that already exist.
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_set_max_count")) world->Particles().m_maxCount = Arg_GetInt32(args, 0);
}

void F_SetRadius(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The conversion uses the scale at the time of the call. Should m_scale change later, the
    // stored radius stays as it is and F_GetRadius would report a different number.
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_set_radius")) world->Particles().m_radius = Arg_GetFloat(args, 0) * world->m_scale;
}

// The writing twin of F_GetSetting, also without scaling. It needs at least one argument, which
// the count of 1 in the table rows of its callers ensures.
template <float qnphys::Particles::*kField> void F_SetSetting(const char* name, const RValue* args)
{
    if (CPhysicsWorld* world = ParticleWorld(name)) world->Particles().*kField = Arg_GetFloat(args, 0);
}

void F_SetDensity(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    F_SetSetting<&qnphys::Particles::m_density>("physics_particle_set_radius", args);
}
void F_SetDamping(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    F_SetSetting<&qnphys::Particles::m_damping>("physics_particle_set_damping", args);
}
void F_SetGravityScale(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    F_SetSetting<&qnphys::Particles::m_gravityScale>("physics_particle_set_gravity_scale", args);
}

// Each row: the handler with the count it reads, and the registered count.
template <BuiltinHandler kHandler, int32_t kReads> constexpr BuiltinRow ParticleRow(const char* name, int32_t registered)
{
    // The two counts do different jobs: kReads is what the wrapper enforces, registered is what
    // goes into the row. For the group circle they are 1 and 2, as its handler reads argument 0
    // and nothing after it.
    return {name, ParticleCounted<kHandler, kReads>, registered};
}

// The name in a row is the one registered; the names inside the handlers serve their error
// messages. When a handler starts reading another argument, its count here must grow too, or the
// wrapper lets short calls through: F_GroupBegin reads indices 0 to 11 and so has 12. The numbers
// given to F_GroupRead must match the row order of kGroupReadings.
const BuiltinRow kParticleBuiltins[] = {
    ParticleRow<F_ParticleCreate, 8>("physics_particle_create", 8),
    ParticleRow<F_ParticleDelete, 1>("physics_particle_delete", 1),
    ParticleRow<F_ParticleDeleteRegionCircle, 3>("physics_particle_delete_region_circle", 3),
    ParticleRow<F_ParticleDeleteRegionBox, 4>("physics_particle_delete_region_box", 4),
    ParticleRow<F_ParticleDeleteRegionPoly, 1>("physics_particle_delete_region_poly", 1),
    ParticleRow<F_ParticleSetFlags, 2>("physics_particle_set_flags", 2),
    ParticleRow<F_ParticleSetCategoryFlags, 2>("physics_particle_set_category_flags", 2),
    ParticleRow<F_ParticleDraw, 4>("physics_particle_draw", 4),
    ParticleRow<F_ParticleDrawExt, 9>("physics_particle_draw_ext", 9),
    ParticleRow<F_ParticleCount, 0>("physics_particle_count", 0),
    ParticleRow<F_ParticleGetData, 2>("physics_particle_get_data", 2),
    ParticleRow<F_ParticleGetDataParticle, 3>("physics_particle_get_data_particle", 2),
    ParticleRow<F_GroupBegin, 12>("physics_particle_group_begin", 12),
    ParticleRow<F_GroupCircle, 1>("physics_particle_group_circle", 2),
    ParticleRow<F_GroupBox, 2>("physics_particle_group_box", 3),
    ParticleRow<F_GroupPolygon, 0>("physics_particle_group_polygon", 1),
    ParticleRow<F_GroupAddPoint, 2>("physics_particle_group_add_point", 3),
    ParticleRow<F_GroupEnd, 0>("physics_particle_group_end", 0),
    ParticleRow<F_GroupJoin, 2>("physics_particle_group_join", 2),
    ParticleRow<F_GroupDelete, 1>("physics_particle_group_delete", 1),
    ParticleRow<F_GroupCount, 1>("physics_particle_group_count", 1),
    ParticleRow<F_GroupGetData, 3>("physics_particle_group_get_data", 3),
    ParticleRow<F_GroupRead<0>, 1>("physics_particle_group_get_mass", 1),
    ParticleRow<F_GroupRead<1>, 1>("physics_particle_group_get_inertia", 1),
    ParticleRow<F_GroupRead<2>, 1>("physics_particle_group_get_centre_x", 1),
    ParticleRow<F_GroupRead<3>, 1>("physics_particle_group_get_centre_y", 1),
    ParticleRow<F_GroupRead<4>, 1>("physics_particle_group_get_vel_x", 1),
    ParticleRow<F_GroupRead<5>, 1>("physics_particle_group_get_vel_y", 1),
    ParticleRow<F_GroupRead<6>, 1>("physics_particle_group_get_ang_vel", 1),
    ParticleRow<F_GroupRead<7>, 1>("physics_particle_group_get_x", 1),
    ParticleRow<F_GroupRead<8>, 1>("physics_particle_group_get_y", 1),
    ParticleRow<F_GroupRead<9>, 1>("physics_particle_group_get_angle", 1),
    ParticleRow<F_SetGroupFlags, 2>("physics_particle_set_group_flags", 2),
    ParticleRow<F_GetGroupFlags, 1>("physics_particle_get_group_flags", 1),
    ParticleRow<F_GetMaxCount, 0>("physics_particle_get_max_count", 0),
    ParticleRow<F_GetRadius, 0>("physics_particle_get_radius", 0),
    ParticleRow<F_GetDensity, 0>("physics_particle_get_density", 0),
    ParticleRow<F_GetDamping, 0>("physics_particle_get_damping", 0),
    ParticleRow<F_GetGravityScale, 0>("physics_particle_get_gravity_scale", 0),
    ParticleRow<F_SetMaxCount, 1>("physics_particle_set_max_count", 1),
    ParticleRow<F_SetRadius, 1>("physics_particle_set_radius", 1),
    ParticleRow<F_SetDensity, 1>("physics_particle_set_density", 1),
    ParticleRow<F_SetDamping, 1>("physics_particle_set_damping", 1),
    ParticleRow<F_SetGravityScale, 1>("physics_particle_set_gravity_scale", 1),
};

} // namespace

// The table has static storage, so its rows stay valid after this call returns.
void Physics_AddParticleFunctions() { Function_AddRows(kParticleBuiltins); }
