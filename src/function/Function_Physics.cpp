// The physics built-ins: the room's world, fixture definitions, instance
// bodies, ray casts and overlap tests, in room units over the world's scale.
#include "function/Function_Physics.h"

#include <cmath>

#include "base/MathConstants.h"
#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "function/Function_Shared.h"
#include "object/Instance.h"
#include "object/Object_Lists.h"
#include "physics/Physics_Main.h"
#include "platform/Timing.h"
#include "room/Room_Main.h"
#include "run/Run_Globals.h"

namespace {

constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kBindWithoutWorld = "Cannot bind a fixture if no physics world exists for the current room";
// Any one of these flags is enough for ForEachTargetInstance to pass over an instance.
constexpr uint32_t kSkipped = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_DESTROY_QUEUED;

// The registered count is not enforced by the call; each handler reads
// only what it was given.
template <BuiltinHandler kHandler, int32_t kCount> void PhysicsCounted(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    // Only too few arguments are refused; extra ones are passed through. Once this test has
    // passed, a handler can read args up to kCount - 1 without a check of its own.
    if (argc < kCount) {
        // The wrapper has no name of its own, so it looks up the running built-in.
        // physics_world_gravity called with one argument reports that it expects 2 and got 1.
        RaiseScriptError("%s() :: expects %d arguments, got %d", Builtin_GetName(g_CurrentBuiltin), kCount, argc);
        return;
    }
    kHandler(result, self, other, argc, args);
}

// Returns null after raising, so callers must still test the pointer. The message is a parameter
// because several built-ins have their own wording, and it goes through %s so that its text is not
// read as a format.
CPhysicsWorld* WorldOrRaise(const char* message)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr) RaiseScriptError("%s", message);
    return world;
}

// The room first, then its world.
CPhysicsWorld* RoomWorldOrRaise()
{
    // Having no room gets its own message, separate from a room without a world. The gravity,
    // speed and iteration setters use this check; the others go straight to WorldOrRaise.
    if (g_RunRoom == nullptr) {
        RaiseScriptError("%s", kNoRoom);
        return nullptr;
    }
    return WorldOrRaise(kNoWorld);
}

// A null self counts as having no body and raises the same message. A non-null return therefore
// also proves that self is non-null, which F_TestOverlap relies on when it reads self's id.
CPhysicsObject* BodyOrRaise(CInstance* self)
{
    CPhysicsObject* object = self != nullptr ? self->m_physicsObject : nullptr;
    if (object == nullptr) RaiseScriptError("%s", kNoBody);
    return object;
}

// The fixture id is always argument 0, so setters find their value from argument 1 on.
CPhysicsFixture* FixtureOrRaise(const RValue* args)
{
    CPhysicsFixture* fixture = CPhysicsFixture::Find(Arg_GetInt32(args, 0));
    if (fixture == nullptr) RaiseScriptError("%s", kNoFixture);
    return fixture;
}

// Every live instance of the target, self and other standing for the caller
// as the iterator resolves them.
template <typename Visit> void ForEachTargetInstance(int32_t target, CInstance* self, CInstance* other, Visit visit)
{
    WithIterator iterator;
    WithIterator_InitInstances(&iterator, target, self, other, false);
    // The step forward sits in the loop header, so skipping an instance with continue still moves
    // on to the next one.
    for (CInstance* instance; (instance = WithIterator_Current(&iterator)) != nullptr; WithIterator_Next(&iterator)) {
        if ((instance->m_Instflags & kSkipped) != 0) continue;
        // The visitor returns true to go on and false to stop. Binding and removing go through
        // every target, while the overlap test stops at its first hit.
        if (!visit(instance)) return;
    }
}

// Reads arguments n and n + 1 and turns room units into physics units. At a scale of 0.1, the room
// point (100, 50) becomes (10, 5). The world must not be null.
qnphys::Vec ScaledPoint(const CPhysicsWorld* world, const RValue* args, int32_t n)
{
    return {Arg_GetFloat(args, n) * world->m_scale, Arg_GetFloat(args, n + 1) * world->m_scale};
}

// The handler's text is wide, hence %ls. It has no effect until F_Debug installs it.
void CheckRaises(const wchar_t* text) { RaiseScriptError("%ls", text); }

// ---- world -------------------------------------------------------------------

void F_WorldCreate(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (g_RunRoom == nullptr) return RaiseScriptError("%s", kNoRoom);
    const float scale = Arg_GetFloat(args, 0);
    // The update speed starts from the game's frame rate with any fraction dropped, so 59.9 gives
    // 59. physics_world_update_speed can change it afterwards.
    const int32_t speed = Real_TruncInt32(Timing_GetFPS(&g_GameTiming));
    // A second call retunes the existing world in place, so its bodies and joints stay. It also
    // overwrites an update speed the script may have set in the meantime.
    if (CPhysicsWorld* world = g_RunRoom->m_physicsWorld) {
        world->m_scale = scale;
        world->m_updateSpeed = speed;
        return;
    }
    g_RunRoom->m_physicsWorld = new CPhysicsWorld(scale, speed);
}

void F_WorldGravity(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Gravity is passed on as given, without the world's scale, unlike the points and lengths
    // elsewhere in these built-ins.
    if (CPhysicsWorld* world = RoomWorldOrRaise()) world->SetGravity(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}

void F_WorldUpdateSpeed(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsWorld* world = RoomWorldOrRaise()) world->m_updateSpeed = Arg_GetInt32(args, 0);
}

void F_WorldUpdateIterations(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsWorld* world = RoomWorldOrRaise()) world->m_iterations = Arg_GetInt32(args, 0);
}

void F_WorldDrawDebug(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsWorld* world = WorldOrRaise(kNoWorld)) world->DrawDebug(Arg_GetUInt32(args, 0));
}

void F_PauseEnable(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsWorld* world = WorldOrRaise("physics_pause_enable() The current room does not have a physics world representation"))
        world->m_paused = Arg_GetBool(args, 0);
}

// The handler belongs to the physics library and not to one world, so this works in a room without
// physics. False removes it again by installing null.
void F_Debug(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { qnphys::SetCheckHandler(Arg_GetBool(args, 0) ? CheckRaises : nullptr); }

// ---- fixture definitions ---------------------------------------------------------

void F_FixtureCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, CPhysicsFixture::Create()->m_id); }

void F_FixtureSetKinematic(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // This one can only switch the flag on: it takes the fixture id alone, with no value argument.
    if (CPhysicsFixture* fixture = FixtureOrRaise(args)) fixture->m_kinematic = true;
}

// The field is a template argument, so each registration row gets its own handler with no lookup
// at run time. The row for physics_fixture_set_awake names m_awake, and argument 1 goes there.
template <bool CPhysicsFixture::*kField> void F_FixtureSetSwitch(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureOrRaise(args)) fixture->*kField = Arg_GetBool(args, 1);
}

// Stores argument 1 unchanged in the field named by the row. Friction doesn't use this template
// because it needs a lower limit.
template <float CPhysicsFixture::*kField> void F_FixtureSetFloat(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureOrRaise(args)) fixture->*kField = Arg_GetFloat(args, 1);
}

void F_FixtureSetFriction(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Negative friction becomes 0, so -0.5 is stored as 0. With 0 as the first operand of
    // std::max, a NaN also ends up as 0, since the comparison with it is false.
    if (CPhysicsFixture* fixture = FixtureOrRaise(args)) fixture->m_friction = std::max(0.0f, Arg_GetFloat(args, 1));
}

void F_FixtureSetCollisionGroup(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The group is stored in 16 bits, so -32768 to 32767 keep their value and anything beyond that
    // range is cut to its low 16 bits.
    if (CPhysicsFixture* fixture = FixtureOrRaise(args)) fixture->m_group = int16_t(Arg_GetInt32(args, 1));
}

// The shapes measured in pixels need the world's scale.
CPhysicsFixture* FixtureInWorld(const RValue* args, CPhysicsWorld** world)
{
    // The fixture is checked first, so its message wins when both are missing. In that case the
    // world pointer is never written, and callers may read it only when the returned fixture is
    // non-null.
    CPhysicsFixture* fixture = FixtureOrRaise(args);
    if (fixture == nullptr) return nullptr;
    *world = WorldOrRaise(kNoWorld);
    return *world != nullptr ? fixture : nullptr;
}

void F_FixtureSetCircleShape(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CPhysicsWorld* world;
    // The radius is a room length, so it is scaled: 16 at a scale of 0.1 is stored as 1.6.
    if (CPhysicsFixture* fixture = FixtureInWorld(args, &world)) fixture->SetCircleShape(Arg_GetFloat(args, 1) * world->m_scale);
}

void F_FixtureSetBoxShape(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CPhysicsWorld* world;
    if (CPhysicsFixture* fixture = FixtureInWorld(args, &world)) {
        // The two arguments are half extents. At a scale of 0.1, 32 and 16 become 3.2 and 1.6,
        // which stands for a box 64 by 32 in room units.
        const qnphys::Vec half = ScaledPoint(world, args, 1);
        fixture->SetBoxShape(half.x, half.y);
    }
}

void F_FixtureSetEdgeShape(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CPhysicsWorld* world;
    if (CPhysicsFixture* fixture = FixtureInWorld(args, &world)) {
        // Arguments 1 and 2 are one end of the edge and 3 and 4 the other, both scaled.
        const qnphys::Vec a = ScaledPoint(world, args, 1), b = ScaledPoint(world, args, 3);
        fixture->SetEdgeShape(a.x, a.y, b.x, b.y);
    }
}

void F_FixtureSetPolygonShape(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Selecting a polygon or a chain gives no lengths, so no world is needed yet. The points
    // follow through physics_fixture_add_point, which does need one for its scale.
    if (CPhysicsFixture* fixture = FixtureOrRaise(args)) fixture->SetPolygonShape();
}

void F_FixtureSetChainShape(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureOrRaise(args)) fixture->SetChainShape(Arg_GetBool(args, 1));
}

void F_FixtureAddPoint(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CPhysicsWorld* world;
    CPhysicsFixture* fixture = FixtureInWorld(args, &world);
    if (fixture == nullptr) return;
    const qnphys::Vec p = ScaledPoint(world, args, 1);
    // A full polygon and a shape that takes no points refuse without an
    // error of their own; the outline checks raise theirs in AddPoint.
    const qnphys::ShapeKind kind = fixture->m_shape.kind;
    // Worked out before AddPoint runs, because a successful add changes the point count. The point
    // that fills the last place sees full as false and goes in; the next one sees it as true and
    // gets the error below.
    const bool full = kind == qnphys::SHAPE_POLYGON && int32_t(fixture->m_shape.points.size()) >= qnphys::kMaxPolygonPoints;
    const bool takesNoPoints = kind != qnphys::SHAPE_NONE && kind != qnphys::SHAPE_POLYGON && kind != qnphys::SHAPE_CHAIN;
    // AddPoint must run for every kind, so it stands first in the condition. Any other refusal is
    // not raised again here, which keeps a script from getting two errors for one point.
    if (!fixture->AddPoint(p.x, p.y) && (full || takesNoPoints))
        RaiseScriptError("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

int32_t Physics_BindFixtureToTargets(CInstance* self, int32_t fixtureId, int32_t target, float offsetX, float offsetY)
{
    CPhysicsFixture* fixture = CPhysicsFixture::Find(fixtureId);
    if (fixture == nullptr) {
        RaiseScriptError("%s", kNoFixture);
        return -1;
    }
    CPhysicsWorld* world = WorldOrRaise(kBindWithoutWorld);
    if (world == nullptr) return -1;
    // With several targets the script gets the id of the last binding: three instances bound as
    // 10, 11 and 12 return 12. If no instance matches, -1 remains.
    int32_t id = -1;
    // The caller is passed as both self and other, so a target that means other resolves to the
    // caller as well. One fixture definition is used for all the matching instances.
    ForEachTargetInstance(target, self, self, [&](CInstance* instance) {
        id = world->BindFixture(fixture, instance, offsetX, offsetY, false);
        return true;
    });
    return id;
}

void F_FixtureBind(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // The plain bind is the extended one with both offsets at 0.
    Result_SetReal(result, Physics_BindFixtureToTargets(self, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), 0, 0));
}

void F_FixtureBindExt(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // The offsets are handed on as given; no scale is applied at this level.
    Result_SetReal(result, Physics_BindFixtureToTargets(self, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3)));
}

void F_FixtureDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { CPhysicsFixture::Delete(Arg_GetInt32(args, 0)); }

// ---- instance bodies ------------------------------------------------------------------

// Body and world, in that order of messages.
CPhysicsObject* BodyInWorld(CInstance* self, CPhysicsWorld** world)
{
    // As with FixtureInWorld, the world pointer is written only once the first check has passed,
    // so callers read it only behind a non-null return.
    CPhysicsObject* object = BodyOrRaise(self);
    if (object == nullptr) return nullptr;
    *world = WorldOrRaise(kNoWorld);
    return *world != nullptr ? object : nullptr;
}

// One handler serves the force and impulse built-ins, both world and local; the row picks the
// method. Arguments 0 and 1 are the point and are scaled, while 2 and 3 are the vector and are
// passed as given.
template <void (CPhysicsObject::*kApply)(qnphys::Vec, qnphys::Vec)> void F_ApplyAtPoint(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CPhysicsWorld* world;
    if (CPhysicsObject* object = BodyInWorld(self, &world)) (object->*kApply)(ScaledPoint(world, args, 0), {Arg_GetFloat(args, 2), Arg_GetFloat(args, 3)});
}

void F_ApplyTorque(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // Torque is a single unscaled value, so only the body is required.
    if (CPhysicsObject* object = BodyOrRaise(self)) object->ApplyTorque(Arg_GetFloat(args, 0));
}

void F_ApplyAngularImpulse(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CPhysicsWorld* world;
    // The world is required here although its scale isn't used, so a missing world raises an error
    // instead of applying the impulse.
    if (CPhysicsObject* object = BodyInWorld(self, &world)) object->ApplyAngularImpulse(Arg_GetFloat(args, 0));
}

void F_MassProperties(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CPhysicsWorld* world;
    if (CPhysicsObject* object = BodyInWorld(self, &world)) {
        // Only the centre in arguments 1 and 2 is a position and gets scaled. Arguments 0 and 3 go
        // through unchanged.
        const qnphys::Vec centre = ScaledPoint(world, args, 1);
        object->SetMassProperties(Arg_GetFloat(args, 0), centre.x, centre.y, Arg_GetFloat(args, 3));
    }
}

void F_DrawDebug(RValue&, CInstance* self, CInstance*, int32_t, RValue*)
{
    CPhysicsWorld* world = WorldOrRaise(kNoWorld);
    // An instance without a body draws nothing and raises nothing; only a missing world is an
    // error. The inverse scale takes physics units back to room units, so a scale of 0.1 gives a
    // factor of 10.
    if (world != nullptr && self != nullptr && self->m_physicsObject != nullptr) self->m_physicsObject->DrawDebug(1.0f / world->m_scale);
}

void F_TestOverlap(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    Result_SetReal(result, 0);
    CPhysicsObject* mine = BodyOrRaise(self);
    if (mine == nullptr) return;
    int32_t target = Arg_GetInt32(args, 3);
    // Self is swapped for the caller's own instance id before the iterator sees the target.
    // BodyOrRaise has already shown that self is not null.
    if (target == -1) target = self->i_id;
    CPhysicsWorld* world = WorldOrRaise(kNoWorld);
    if (world == nullptr) return;
    // A trial placement: the position is scaled and the angle goes from degrees to radians, so 90
    // becomes about 1.571. It is only passed to Overlaps, and the handler itself never assigns it
    // to the instance's body.
    const qnphys::Transform placed{ScaledPoint(world, args, 0), Arg_GetFloat(args, 2) * kPiF / 180.0f};
    ForEachTargetInstance(target, self, other, [&](CInstance* candidate) {
        // Targets without a body are passed over quietly, and the null test must come first
        // because the second operand dereferences the body.
        if (candidate->m_physicsObject == nullptr || !mine->Overlaps(placed, *candidate->m_physicsObject)) return true;
        Result_SetReal(result, 1);
        // One hit settles the answer, so the remaining targets are not tested.
        return false;
    });
}

void F_RemoveFixture(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    // The world is only checked for, not used; the removal itself goes through each instance's
    // body.
    if (WorldOrRaise(kBindWithoutWorld) == nullptr) return;
    const int32_t id = Arg_GetInt32(args, 1);
    ForEachTargetInstance(Arg_GetInt32(args, 0), self, other, [&](CInstance* instance) {
        // The result is written again for every target that has a body, so it reports the last of
        // them: 1 if that one had the fixture removed, 0 if not. It stays -1 when no target has a
        // body.
        if (instance->m_physicsObject != nullptr) Result_SetReal(result, instance->m_physicsObject->RemoveFixture(id) ? 1 : 0);
        return true;
    });
}

// The row picks which property is read, and argument 0 says which of the body's fixtures to ask.
// Without a body the result stays -1, where the setters below leave 0.
template <float (CPhysicsObject::*kGet)(int32_t) const> void F_GetMaterial(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    if (CPhysicsObject* object = BodyOrRaise(self)) Result_SetReal(result, (object->*kGet)(Arg_GetInt32(args, 0)));
}

template <void (CPhysicsObject::*kSet)(int32_t, float)> void F_SetMaterial(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, 0);
    if (CPhysicsObject* object = BodyOrRaise(self)) (object->*kSet)(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1));
}

void F_SetFriction(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, 0);
    // Has its own handler instead of F_SetMaterial because friction is held at 0 or above, the
    // same limit the fixture definition applies.
    if (CPhysicsObject* object = BodyOrRaise(self)) object->SetFixtureFriction(Arg_GetInt32(args, 0), std::max(0.0f, Arg_GetFloat(args, 1)));
}

// ---- joints ------------------------------------------------------------------------------

constexpr const char* kNoJoint = "A joint does not exist";
// Splits target numbers: from 100000 up they are looked up as a single instance id, while smaller
// non-negative ones go through the iterator.
constexpr int32_t kFirstInstanceId = 100000;

CInstance* Physics_FindJointTarget(int32_t target, CInstance* self, CInstance* other)
{
    // Handled before any lookup, so the result can be null if self is null; JointBodies tests for
    // that.
    if (target == -1) return self;
    if (target == -2) return other;
    if (target >= kFirstInstanceId) return CInstance::FindById(target);
    if (target < 0) return nullptr;
    // A joint needs exactly one instance on each side, so the first one the iterator gives is
    // taken and the rest are ignored. With target 5 matching three instances, the joint attaches
    // to the first.
    WithIterator iterator;
    WithIterator_InitInstances(&iterator, target, self, other, false);
    return WithIterator_Current(&iterator);
}

// The two bodies, or null after the message.
CPhysicsWorld* JointBodies(const RValue* args, CInstance* self, CInstance* other, const char* noBody, qnphys::JointDef* def)
{
    CInstance* instances[2];
    for (int32_t n = 0; n < 2; ++n) {
        // Arguments 0 and 1 name the two instances in every joint creator, which is why the fields
        // specific to each kind start at argument 2.
        instances[n] = Physics_FindJointTarget(Arg_GetInt32(args, n), self, other);
        if (instances[n] == nullptr) {
            RaiseScriptError("Unable to find instance: %d", Arg_GetInt32(args, n));
            return nullptr;
        }
    }
    // Fetched without raising, because at this point the world only decides which message fits. A
    // missing body in a room with no world is reported as the missing world, which is the
    // underlying cause.
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (instances[0]->m_physicsObject == nullptr || instances[1]->m_physicsObject == nullptr) {
        RaiseScriptError("%s", world != nullptr ? noBody : kNoWorld);
        return nullptr;
    }
    // The bodies go into the definition here, before the creator fills in the rest. The pulley
    // depends on that order.
    def->a = instances[0]->m_physicsObject->m_body;
    def->b = instances[1]->m_physicsObject->m_body;
    return world;
}

// The steps every creator shares; read fills the kind's fields.
template <typename Read>
void CreateJoint(RValue& result, CInstance* self, CInstance* other, const RValue* args, qnphys::JointKind kind, const char* noBody, Read read)
{
    Result_SetReal(result, -1);
    qnphys::JointDef def;
    def.kind = kind;
    // The return value only says whether to go on. The definition holds the bodies from here, and
    // the world is fetched again with its own error.
    if (JointBodies(args, self, other, noBody, &def) == nullptr) return;
    CPhysicsWorld* world = WorldOrRaise(kNoWorld);
    if (world == nullptr) return;
    // Must come after JointBodies, since a reader may use the definition's two bodies. It gets the
    // scale as a plain number and applies it only to positions and lengths.
    read(world->m_scale, def);
    Result_SetReal(result, world->CreateJoint(def));
}

// For positions: reads arguments n and n + 1 and scales both.
qnphys::Vec JointPointAt(const RValue* args, int32_t n, float s) { return {Arg_GetFloat(args, n) * s, Arg_GetFloat(args, n + 1) * s}; }
// For directions and points that are already in physics units: the same two arguments without the
// scale.
qnphys::Vec JointVectorAt(const RValue* args, int32_t n) { return {Arg_GetFloat(args, n), Arg_GetFloat(args, n + 1)}; }
float JointRadians(float degrees) { return degrees * kPiF / 180.0f; }

void F_JointDistanceCreate(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    CreateJoint(result, self, other, args, qnphys::JOINT_DISTANCE,
                "physics_joint_distance_create: An instance does not have an associated physics representation", [&](float s, qnphys::JointDef& d) {
                    // Both anchors are room positions, in arguments 2 to 5. No separate length is
                    // read; only the rope has a length argument.
                    d.anchorA = JointPointAt(args, 2, s);
                    d.anchorB = JointPointAt(args, 4, s);
                    d.collide = Arg_GetBool(args, 6);
                });
}

void F_JointRopeCreate(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    CreateJoint(result, self, other, args, qnphys::JOINT_ROPE,
                "physics_rope_distance_create: An instance does not have an associated physics representation", [&](float s, qnphys::JointDef& d) {
                    d.anchorA = JointPointAt(args, 2, s);
                    d.anchorB = JointPointAt(args, 4, s);
                    // A length, so it is scaled like the anchors: 200 at a scale of 0.1 becomes
                    // 20.
                    d.maxLength = Arg_GetFloat(args, 6) * s;
                    d.collide = Arg_GetBool(args, 7);
                });
}

void F_JointRevoluteCreate(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    CreateJoint(result, self, other, args, qnphys::JOINT_REVOLUTE,
                "physics_joint_revolute_create: An instance does not have an associated physics representation", [&](float s, qnphys::JointDef& d) {
                    d.anchorA = JointPointAt(args, 2, s);
                    // The limits of a revolute joint are angles, so they go from degrees to
                    // radians and take no scale: -45 becomes about -0.785. The motor values below
                    // are passed as given.
                    d.lower = JointRadians(Arg_GetFloat(args, 4));
                    d.upper = JointRadians(Arg_GetFloat(args, 5));
                    d.enableLimit = Arg_GetBool(args, 6);
                    d.maxMotor = Arg_GetFloat(args, 7);
                    d.motorSpeed = Arg_GetFloat(args, 8);
                    d.enableMotor = Arg_GetBool(args, 9);
                    d.collide = Arg_GetBool(args, 10);
                });
}

void F_JointPrismaticCreate(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    CreateJoint(result, self, other, args, qnphys::JOINT_PRISMATIC,
                "physics_joint_prismatic_create: An instance does not have an associated physics representation", [&](float s, qnphys::JointDef& d) {
                    d.anchorA = JointPointAt(args, 2, s);
                    // The axis gives a direction, so it stays unscaled.
                    d.axis = JointVectorAt(args, 4);
                    // The same two fields that hold angles for a revolute joint hold travel
                    // distances here, so they are scaled and not converted to radians. At a scale
                    // of 0.1, limits of -50 and 50 become -5 and 5.
                    d.lower = Arg_GetFloat(args, 6) * s;
                    d.upper = Arg_GetFloat(args, 7) * s;
                    d.enableLimit = Arg_GetBool(args, 8);
                    d.maxMotor = Arg_GetFloat(args, 9);
                    d.motorSpeed = Arg_GetFloat(args, 10);
                    d.enableMotor = Arg_GetBool(args, 11);
                    d.collide = Arg_GetBool(args, 12);
                });
}

// The wheel, weld and friction creators share the pulley's message.
constexpr const char* kPulleyNoBody = "physics_joint_pulley_create: An instance does not have an associated physics representation";

void F_JointPulleyCreate(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    CreateJoint(result, self, other, args, qnphys::JOINT_PULLEY, kPulleyNoBody, [&](float s, qnphys::JointDef& d) {
        // The ground points are room positions and are scaled, in contrast to the local points
        // that follow.
        d.groundA = JointPointAt(args, 2, s);
        d.groundB = JointPointAt(args, 4, s);
        // The local points are metres as given.
        d.anchorA = d.a->WorldPoint(JointVectorAt(args, 6));
        // WorldPoint turns a point local to the body into a world position, so it needs the body
        // that JointBodies stored earlier. The scale must not be applied on top of it.
        d.anchorB = d.b->WorldPoint(JointVectorAt(args, 8));
        d.ratio = Arg_GetFloat(args, 10);
        d.collide = Arg_GetBool(args, 11);
    });
}

void F_JointWheelCreate(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    CreateJoint(result, self, other, args, qnphys::JOINT_WHEEL, kPulleyNoBody, [&](float s, qnphys::JointDef& d) {
        d.anchorA = JointPointAt(args, 2, s);
        // The axis, motor, frequency and damping values are passed as given; only the anchor is
        // scaled.
        d.axis = JointVectorAt(args, 4);
        d.enableMotor = Arg_GetBool(args, 6);
        d.maxMotor = Arg_GetFloat(args, 7);
        d.motorSpeed = Arg_GetFloat(args, 8);
        d.frequency = Arg_GetFloat(args, 9);
        d.dampingRatio = Arg_GetFloat(args, 10);
        d.collide = Arg_GetBool(args, 11);
    });
}

void F_JointWeldCreate(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    CreateJoint(result, self, other, args, qnphys::JOINT_WELD, kPulleyNoBody, [&](float s, qnphys::JointDef& d) {
        d.anchorA = JointPointAt(args, 2, s);
        // The sign is turned round as well as the unit: 90 degrees becomes about -1.571. The
        // revolute limits go through the same conversion without the change of sign.
        d.referenceAngle = -JointRadians(Arg_GetFloat(args, 4));
        d.frequency = Arg_GetFloat(args, 5);
        d.dampingRatio = Arg_GetFloat(args, 6);
        d.collide = Arg_GetBool(args, 7);
    });
}

void F_JointFrictionCreate(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    CreateJoint(result, self, other, args, qnphys::JOINT_FRICTION, kPulleyNoBody, [&](float s, qnphys::JointDef& d) {
        d.anchorA = JointPointAt(args, 2, s);
        // The force and torque limits are not lengths and take no scale.
        d.maxForce = Arg_GetFloat(args, 4);
        d.maxTorque = Arg_GetFloat(args, 5);
        d.collide = Arg_GetBool(args, 6);
    });
}

// Doesn't go through CreateJoint, because a gear is described by two existing joints and takes no
// scaled values. The bodies still come from arguments 0 and 1, and the joints are looked up from 2
// and 3.
void F_JointGearCreate(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    qnphys::JointDef def;
    def.kind = qnphys::JOINT_GEAR;
    if (JointBodies(args, self, other, "physics_joint_gear_create: An instance does not have an associated physics representation", &def) == nullptr)
        return;
    const CPhysicsJoint* first = CPhysicsJoint::Find(Arg_GetInt32(args, 2));
    const CPhysicsJoint* second = CPhysicsJoint::Find(Arg_GetInt32(args, 3));
    // Both joints must already exist, so a script has to create them before the gear that links
    // them. Either one missing gives the same message.
    if (first == nullptr || second == nullptr) return RaiseScriptError("%s", kNoJoint);
    CPhysicsWorld* world = WorldOrRaise(kNoWorld);
    if (world == nullptr) return;
    // The definition takes the library's own joints, not the wrapper objects that the ids refer
    // to.
    def.jointA = first->m_joint;
    def.jointB = second->m_joint;
    def.ratio = Arg_GetFloat(args, 4);
    Result_SetReal(result, world->CreateJoint(def));
}

// The joint id is argument 0 for each caller. It raises and returns null on an unknown id, so
// callers act only on a non-null joint.
CPhysicsJoint* JointOrRaise(const RValue* args)
{
    CPhysicsJoint* joint = CPhysicsJoint::Find(Arg_GetInt32(args, 0));
    if (joint == nullptr) RaiseScriptError("%s", kNoJoint);
    return joint;
}

void F_JointEnableMotor(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsJoint* joint = JointOrRaise(args)) joint->EnableMotor(Arg_GetBool(args, 1));
}

void F_JointGetValue(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // An unknown joint leaves 0, which a script can't tell from a real value of 0 by the result
    // alone.
    Result_SetReal(result, 0);
    if (const CPhysicsJoint* joint = JointOrRaise(args)) Result_SetReal(result, double(joint->GetValue(Arg_GetInt32(args, 1))));
}

void F_JointSetValue(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Argument 1 selects the value and argument 2 is stored unscaled and unconverted at this
    // level, even for joints whose creator scaled or converted the same kind of quantity.
    if (CPhysicsJoint* joint = JointOrRaise(args)) joint->SetValue(Arg_GetInt32(args, 1), Arg_GetFloat(args, 2));
}

void F_JointDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Checks for a world and not for the joint; the id goes straight to the world's DeleteJoint.
    if (CPhysicsWorld* world = WorldOrRaise(kNoWorld)) world->DeleteJoint(Arg_GetInt32(args, 0));
}

// ---- ray cast ----------------------------------------------------------------------------

struct RaycastQuery {
    // The ray's ends are kept in room units, as the script gave them, so that hit points can be
    // worked out without undoing the scale.
    double x1, y1, x2, y2;
    bool allHits = false;
    // A fraction of the way from the first point to the second: 1 covers the whole segment and 0.5
    // only its first half.
    double maxFraction = 1;
};

void AppendHit(RValue& result, const RaycastQuery& q, const qnphys::RayHit& hit, const CInstance* instance)
{
    RValue entry;
    ZBObjectBase* s = NewStruct(&entry);
    s->SetMemberReal("normalX", hit.normal.x, VALUE_FLAGS_ALL);
    s->SetMemberReal("normalY", hit.normal.y, VALUE_FLAGS_ALL);
    // The fraction is the same in either unit, so applying it to the unscaled ends gives the hit
    // in room units. A ray from x 100 to x 300 with a fraction of 0.25 hits at 150.
    s->SetMemberReal("hitpointX", q.x1 + (q.x2 - q.x1) * hit.fraction, VALUE_FLAGS_ALL);
    s->SetMemberReal("hitpointY", q.y1 + (q.y2 - q.y1) * hit.fraction, VALUE_FLAGS_ALL);
    s->SetMemberReal("fraction", hit.fraction, VALUE_FLAGS_ALL);
    s->SetMemberReal("instance", instance->i_id, VALUE_FLAGS_ALL);
    // The array is made on the first hit only. A ray that hits nothing never gets here, so scripts
    // receive an array only when there is at least one entry.
    if (Value_Kind(&result) != VALUE_ARRAY) Array_NewResult(result);
    Array_PushValue(&result, &entry);
    // Frees the local entry, so it has to follow the push that hands it to the array.
    Value_Free(&entry);
}

void F_Raycast(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    CPhysicsWorld* world = WorldOrRaise("physics_raycast() The current room does not have a physics world representation");
    if (world == nullptr) return;
    if (argc < 5) return RaiseScriptError("physics_raycast() :: must have at least 5 parameters");
    RaycastQuery q{Arg_GetReal(args, 0), Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3)};
    // An explicit undefined counts as an omitted argument, so a script can skip this one and still
    // pass the maximum fraction after it.
    if (argc >= 6) q.allHits = Value_Kind(&args[5]) != VALUE_UNDEFINED && Arg_GetBool(args, 5);
    if (argc >= 7 && Value_Kind(&args[6]) != VALUE_UNDEFINED) q.maxFraction = Arg_GetReal(args, 6);
    std::vector<int32_t> targets;
    // Argument 4 is either one target or an array of them. Both forms end up in one list, so the
    // search below has a single path.
    if (Value_Kind(&args[4]) == VALUE_ARRAY) {
        const RefArray* array = args[4].arr;
        if (array == nullptr) return;
        for (int32_t i = 0; i < array->length; ++i) targets.push_back(Real_TruncInt32(Value_GetReal(&array->items[i])));
    } else {
        targets.push_back(Arg_GetInt32(args, 4));
    }
    const float s = world->m_scale;
    // The search runs in physics units, so the ends are scaled here, while the query keeps its
    // unscaled copy for AppendHit.
    const qnphys::Vec p1{float(q.x1) * s, float(q.y1) * s}, p2{float(q.x2) * s, float(q.y2) * s};
    qnphys::RayHit best;
    CInstance* bestInstance = nullptr;
    for (int32_t target : targets) {
        WithIterator iterator;
        WithIterator_InitInstances(&iterator, target, self, self, false);
        for (CInstance* instance; (instance = WithIterator_Current(&iterator)) != nullptr; WithIterator_Next(&iterator)) {
            const uint32_t gone = INSTANCE_DESTROYED | INSTANCE_DESTROY_QUEUED;
            if ((instance->m_Instflags & gone) == gone || instance->m_physicsObject == nullptr) continue;
            qnphys::RayHit hit;
            if (!instance->m_physicsObject->Raycast(p1, p2, float(q.maxFraction), &hit)) continue;
            // In this mode hits are added as they are found, in target order and then iterator
            // order; they are not sorted by distance.
            if (q.allHits) {
                AppendHit(result, q, hit, instance);
            } else if (bestInstance == nullptr || hit.fraction < best.fraction) {
                // Keeps the hit nearest the start over all targets: with fractions 0.6, 0.3 and
                // 0.4 the second stays. The comparison is strict, so on a tie the first one found
                // is kept.
                best = hit;
                bestInstance = instance;
            }
        }
    }
    // The all-hits mode never sets bestInstance, so nothing is added twice. In nearest mode the
    // script gets an array with one entry.
    if (bestInstance != nullptr) AppendHit(result, q, best, bestInstance);
}

// Puts one count both in the wrapper's check and in the registered row, so the two can't drift
// apart.
template <BuiltinHandler kHandler, int32_t kCount> constexpr BuiltinRow PhysicsRow(const char* name) { return {name, PhysicsCounted<kHandler, kCount>, kCount}; }

using PhysFixture = CPhysicsFixture;
using PhysObject = CPhysicsObject;

// Each count must cover the highest argument index its handler reads, because the wrapper's check
// is all that guards those reads. The prismatic creator reads up to index 12, so its row says 13.
// When a handler gains an argument, its row has to change with it.
const BuiltinRow kPhysicsBuiltins[] = {
    PhysicsRow<F_WorldCreate, 1>("physics_world_create"),
    PhysicsRow<F_WorldGravity, 2>("physics_world_gravity"),
    PhysicsRow<F_WorldUpdateSpeed, 1>("physics_world_update_speed"),
    PhysicsRow<F_WorldUpdateIterations, 1>("physics_world_update_iterations"),
    PhysicsRow<F_WorldDrawDebug, 1>("physics_world_draw_debug"),
    PhysicsRow<F_PauseEnable, 1>("physics_pause_enable"),
    PhysicsRow<F_FixtureCreate, 0>("physics_fixture_create"),
    PhysicsRow<F_FixtureSetKinematic, 1>("physics_fixture_set_kinematic"),
    PhysicsRow<F_FixtureSetSwitch<&PhysFixture::m_awake>, 2>("physics_fixture_set_awake"),
    PhysicsRow<F_FixtureSetFloat<&PhysFixture::m_density>, 2>("physics_fixture_set_density"),
    PhysicsRow<F_FixtureSetFloat<&PhysFixture::m_restitution>, 2>("physics_fixture_set_restitution"),
    PhysicsRow<F_FixtureSetFriction, 2>("physics_fixture_set_friction"),
    PhysicsRow<F_FixtureSetCollisionGroup, 2>("physics_fixture_set_collision_group"),
    PhysicsRow<F_FixtureSetSwitch<&PhysFixture::m_sensor>, 2>("physics_fixture_set_sensor"),
    PhysicsRow<F_FixtureSetFloat<&PhysFixture::m_linearDamping>, 2>("physics_fixture_set_linear_damping"),
    PhysicsRow<F_FixtureSetFloat<&PhysFixture::m_angularDamping>, 2>("physics_fixture_set_angular_damping"),
    PhysicsRow<F_FixtureSetCircleShape, 2>("physics_fixture_set_circle_shape"),
    PhysicsRow<F_FixtureSetBoxShape, 3>("physics_fixture_set_box_shape"),
    PhysicsRow<F_FixtureSetEdgeShape, 5>("physics_fixture_set_edge_shape"),
    PhysicsRow<F_FixtureSetPolygonShape, 1>("physics_fixture_set_polygon_shape"),
    PhysicsRow<F_FixtureSetChainShape, 2>("physics_fixture_set_chain_shape"),
    PhysicsRow<F_FixtureAddPoint, 3>("physics_fixture_add_point"),
    PhysicsRow<F_FixtureBind, 2>("physics_fixture_bind"),
    PhysicsRow<F_FixtureBindExt, 4>("physics_fixture_bind_ext"),
    PhysicsRow<F_FixtureDelete, 1>("physics_fixture_delete"),
    PhysicsRow<F_ApplyAtPoint<&PhysObject::ApplyForce>, 4>("physics_apply_force"),
    PhysicsRow<F_ApplyAtPoint<&PhysObject::ApplyImpulse>, 4>("physics_apply_impulse"),
    PhysicsRow<F_ApplyAngularImpulse, 1>("physics_apply_angular_impulse"),
    PhysicsRow<F_ApplyAtPoint<&PhysObject::ApplyLocalForce>, 4>("physics_apply_local_force"),
    PhysicsRow<F_ApplyAtPoint<&PhysObject::ApplyLocalImpulse>, 4>("physics_apply_local_impulse"),
    PhysicsRow<F_ApplyTorque, 1>("physics_apply_torque"),
    PhysicsRow<F_MassProperties, 4>("physics_mass_properties"),
    PhysicsRow<F_DrawDebug, 0>("physics_draw_debug"),
    PhysicsRow<F_TestOverlap, 4>("physics_test_overlap"),
    PhysicsRow<F_RemoveFixture, 2>("physics_remove_fixture"),
    PhysicsRow<F_GetMaterial<&PhysObject::GetFixtureFriction>, 1>("physics_get_friction"),
    PhysicsRow<F_GetMaterial<&PhysObject::GetFixtureDensity>, 1>("physics_get_density"),
    PhysicsRow<F_GetMaterial<&PhysObject::GetFixtureRestitution>, 1>("physics_get_restitution"),
    PhysicsRow<F_SetFriction, 2>("physics_set_friction"),
    PhysicsRow<F_SetMaterial<&PhysObject::SetFixtureDensity>, 2>("physics_set_density"),
    PhysicsRow<F_SetMaterial<&PhysObject::SetFixtureRestitution>, 2>("physics_set_restitution"),
    PhysicsRow<F_JointDistanceCreate, 7>("physics_joint_distance_create"),
    PhysicsRow<F_JointRopeCreate, 8>("physics_joint_rope_create"),
    PhysicsRow<F_JointRevoluteCreate, 11>("physics_joint_revolute_create"),
    PhysicsRow<F_JointPrismaticCreate, 13>("physics_joint_prismatic_create"),
    PhysicsRow<F_JointPulleyCreate, 12>("physics_joint_pulley_create"),
    PhysicsRow<F_JointWheelCreate, 12>("physics_joint_wheel_create"),
    PhysicsRow<F_JointGearCreate, 5>("physics_joint_gear_create"),
    PhysicsRow<F_JointWeldCreate, 8>("physics_joint_weld_create"),
    PhysicsRow<F_JointFrictionCreate, 7>("physics_joint_friction_create"),
    PhysicsRow<F_JointEnableMotor, 2>("physics_joint_enable_motor"),
    PhysicsRow<F_JointGetValue, 2>("physics_joint_get_value"),
    PhysicsRow<F_JointSetValue, 3>("physics_joint_set_value"),
    PhysicsRow<F_JointDelete, 1>("physics_joint_delete"),
};

// After the particles' rows.
const BuiltinRow kPhysicsQueryBuiltins[] = {
    // physics_raycast reads its own count: fewer than five has its message.
    {"physics_raycast", F_Raycast, 5},
    PhysicsRow<F_Debug, 1>("physics_debug"),
};

} // namespace

void Physics_InitFunctions()
{
    // The rows are added in a fixed order: these first, then the particle functions, then the ray
    // cast and debug rows. The last two stand in a table of their own so that the particle rows
    // can come between.
    Function_AddRows(kPhysicsBuiltins);
    Physics_AddParticleFunctions();
    Function_AddRows(kPhysicsQueryBuiltins);
}
