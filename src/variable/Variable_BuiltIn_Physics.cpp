// The "phy_" variables: the physics body of the instance given as self, in
// pixels and degrees, over the world's metres and radians.
#include <cmath>

#include "code/Code_Error.h"
#include "base/MathConstants.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "physics/Physics_Main.h"
#include "room/Room_Main.h"
#include "platform/Timing.h"
#include "variable/Variable_BuiltIn_Accessors.h"

namespace {

// Body angles and turn rates are held in radians: kPiF / 2 comes out as 90. Nothing is wrapped, so
// an angle of three times kPiF reads as 540.
float Degrees(float radians) { return radians * 180.0f / kPiF; }

// Null both when no room is running and when the running room has no physics world.
// RefuseWithoutWorld has to tell the two apart and so tests g_RunRoom itself.
CPhysicsWorld* World() { return g_RunRoom != nullptr ? g_RunRoom->m_physicsWorld : nullptr; }

CPhysicsObject* PhysicsOf(CInstance* self)
{
    CInstance* instance = Variable_SelfInstance(self);
    return instance != nullptr ? instance->m_physicsObject : nullptr;
}

// Getters: undefined where a requirement fails.
bool NeedsObject(CInstance* self, RValue* out, CPhysicsObject** object)
{
    *object = PhysicsOf(self);
    // The script reads undefined and no error is raised here; ResultBody still returns true after
    // such a failure.
    if (*object == nullptr) Variable_ResultUndefined(out);
    return *object != nullptr;
}

// For values in pixels, which need the world's scale besides the body. Both pointers are written
// even when the answer is false, so a caller must look at the return value before it follows
// either.
bool NeedsWorldAndObject(CInstance* self, RValue* out, CPhysicsWorld** world, CPhysicsObject** object)
{
    *world = World();
    *object = PhysicsOf(self);
    if (*world == nullptr || *object == nullptr) Variable_ResultUndefined(out);
    return *world != nullptr && *object != nullptr;
}

// Setters: the messages of a missing world and a missing body.
bool RefuseWithoutObject(CInstance* self, CPhysicsObject** object)
{
    *object = PhysicsOf(self);
    // The sense is the reverse of NeedsObject: false means the caller may go on and *object is not
    // null.
    if (*object != nullptr) return false;
    // A null body does not say whether the instance is missing too, so it is looked up again for
    // the message.
    CInstance* instance = Variable_SelfInstance(self);
    RaiseScriptError("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
                     Object_GetName(instance != nullptr ? instance->i_objectindex : -1));
    return true;
}

// Position and velocity setters change nothing between rooms, and need the
// room's world for its scale. True when the caller must answer *result.
bool RefuseWithoutWorld(CInstance* self, CPhysicsWorld** world, CPhysicsObject** object, bool* result)
{
    *result = true;
    // With no running room the write is dropped silently and counts as success. *world and *object
    // are not written on this path, so the caller has to return before it uses them.
    if (g_RunRoom == nullptr) return true;
    *world = g_RunRoom->m_physicsWorld;
    if (*world == nullptr) {
        RaiseScriptError("Can not set any physics properties as physics has not been in this room.");
        *result = false;
        return true;
    }
    // Tested after the world, so in a room without physics the message is the one about the room,
    // even when the instance has no body either.
    if (RefuseWithoutObject(self, object)) {
        *result = false;
        return true;
    }
    return false;
}

bool ResultFloat(RValue* out, float value) { return Variable_ResultReal(out, double(value)); }

// For values that need no scale, such as damping, mass or flags: only the body is required, so
// they can be read without a world.
bool ResultBody(CInstance* self, RValue* out, float (*read)(const qnphys::Body&))
{
    CPhysicsObject* object;
    if (!NeedsObject(self, out, &object)) return true;
    return ResultFloat(out, read(*object->m_body));
}

// A pixel measure: metres over the world's scale.
bool ResultScaled(CInstance* self, RValue* out, float (*read)(const CPhysicsObject&))
{
    CPhysicsWorld* world;
    CPhysicsObject* object;
    if (!NeedsWorldAndObject(self, out, &world, &object)) return true;
    // The scale is metres per pixel: 2 metres at a scale of 0.1 read as 20 pixels. SetBodyAxis
    // multiplies by the same scale on the way in.
    return ResultFloat(out, read(*object) / world->m_scale);
}

// Pixels per step: metres per second over the scale (in float), then over
// the game speed (in double).
bool ResultPerStep(CInstance* self, RValue* out, float qnphys::Vec::*axis)
{
    CPhysicsWorld* world;
    CPhysicsObject* object;
    if (!NeedsWorldAndObject(self, out, &world, &object)) return true;
    // axis picks x or y of the velocity. At a scale of 0.1 and 60 steps per second, 3 metres per
    // second give 30 pixels per second and then 0.5 pixels per step.
    const float perSecond = object->m_body->GetLinearVelocity().*axis / world->m_scale;
    return Variable_ResultReal(out, double(perSecond) / Timing_GetFPS(&g_GameTiming));
}

// The position and velocity setters write one axis and keep the other; the
// value is in pixels (per second, or per step with perStep).
enum class BodyVector { Position, Velocity };

bool SetBodyAxis(CInstance* self, const RValue* value, BodyVector vector, float qnphys::Vec::*axis, bool perStep)
{
    CPhysicsWorld* world = nullptr;
    CPhysicsObject* object = nullptr;
    bool result;
    // result is meaningful only when the call refuses. The script's value is not converted until
    // every check has passed.
    if (RefuseWithoutWorld(self, &world, &object, &result)) return result;
    float metres = Variable_Float(value) * world->m_scale;
    // The reverse of ResultPerStep: 0.5 pixels per step at a scale of 0.1 is 0.05 metres, and
    // times 60 steps that gives 3 metres per second.
    if (perStep) metres = float(double(metres) * Timing_GetFPS(&g_GameTiming));
    // A copy of the whole vector in metres. The axis that stays goes back as it was read, without
    // a trip through pixels that could round it.
    qnphys::Vec target = vector == BodyVector::Position ? object->m_body->GetTransform().p : object->m_body->GetLinearVelocity();
    target.*axis = metres;
    if (vector == BodyVector::Position)
        object->SetPosition(target.x, target.y);
    else
        object->SetLinearVelocity(target.x, target.y);
    return true;
}

// Flags need no scale, so only the body is checked. Unlike the position setters, this raises an
// error for a missing body even when no room is running.
bool SetBodyFlag(CInstance* self, const RValue* value, void (*apply)(qnphys::Body&, bool))
{
    CPhysicsObject* object;
    if (RefuseWithoutObject(self, &object)) return false;
    apply(*object->m_body, Variable_AboveHalf(value));
    return true;
}

bool SetBodyFloat(CInstance* self, const RValue* value, void (qnphys::Body::*set)(float))
{
    CPhysicsObject* object;
    if (RefuseWithoutObject(self, &object)) return false;
    (object->m_body->*set)(Variable_Float(value));
    return true;
}

// The contact getters: point or normal i of the current contact.
bool ResultContact(CInstance* self, int32_t index, RValue* out, const char* name, bool normal, bool wantX)
{
    if (World() == nullptr) return Variable_ResultUndefined(out);
    // A negative index is a script error, while one past the end is not: that returns true.
    if (index < 0) {
        RaiseScriptError("Invalid index passed to %s %d", name, index);
        return false;
    }
    float x, y;
    CInstance* instance = Variable_SelfInstance(self);
    // x and y are read only when the call reports success. No scale is applied here, so the
    // numbers go out as the world returns them.
    const bool found = normal ? World()->GetContactNormal(instance, index, &x, &y) : World()->GetContactPoint(instance, index, &x, &y);
    // Beyond the contact's points the result is left as it was (unset).
    if (found) Variable_ResultReal(out, double(wantX ? x : y));
    return true;
}

} // namespace

// ---- body transform and velocity ---------------------------------------------------------

bool GV_PhyRotation(CInstance* self, int32_t, RValue* out)
{
    return ResultBody(self, out, [](const qnphys::Body& body) { return Degrees(body.GetTransform().angle); });
}

bool SV_PhyRotation(CInstance* self, int32_t, RValue* value)
{
    CPhysicsObject* object;
    if (RefuseWithoutObject(self, &object)) return false;
    // Unlike the getter, no conversion is done here: SetRotation receives the script's number as
    // it is.
    object->SetRotation(Variable_Float(value));
    return true;
}

bool GV_PhyPositionX(CInstance* self, int32_t, RValue* out)
{
    // This is the position in the body's transform; phy_com_x reads the centre of mass, which can
    // lie elsewhere.
    return ResultScaled(self, out, [](const CPhysicsObject& object) { return object.m_body->GetTransform().p.x; });
}
bool SV_PhyPositionX(CInstance* self, int32_t, RValue* value)
{
    return SetBodyAxis(self, value, BodyVector::Position, &qnphys::Vec::x, false);
}
bool GV_PhyPositionY(CInstance* self, int32_t, RValue* out)
{
    return ResultScaled(self, out, [](const CPhysicsObject& object) { return object.m_body->GetTransform().p.y; });
}
bool SV_PhyPositionY(CInstance* self, int32_t, RValue* value)
{
    return SetBodyAxis(self, value, BodyVector::Position, &qnphys::Vec::y, false);
}

bool GV_PhyAngularVelocity(CInstance* self, int32_t, RValue* out)
{
    return ResultBody(self, out, [](const qnphys::Body& body) { return Degrees(body.GetAngularVelocity()); });
}

bool SV_PhyAngularVelocity(CInstance* self, int32_t, RValue* value)
{
    CPhysicsObject* object;
    if (RefuseWithoutObject(self, &object)) return false;
    object->SetAngularVelocity(Variable_Float(value));
    return true;
}

bool GV_PhyLinearVelocityX(CInstance* self, int32_t, RValue* out)
{
    // Pixels per second. GV_PhySpeedX reads the same velocity per step, so at 60 steps per second
    // its value is a sixtieth of this one.
    return ResultScaled(self, out, [](const CPhysicsObject& object) { return object.m_body->GetLinearVelocity().x; });
}
bool SV_PhyLinearVelocityX(CInstance* self, int32_t, RValue* value)
{
    return SetBodyAxis(self, value, BodyVector::Velocity, &qnphys::Vec::x, false);
}
bool GV_PhyLinearVelocityY(CInstance* self, int32_t, RValue* out)
{
    return ResultScaled(self, out, [](const CPhysicsObject& object) { return object.m_body->GetLinearVelocity().y; });
}
bool SV_PhyLinearVelocityY(CInstance* self, int32_t, RValue* value)
{
    return SetBodyAxis(self, value, BodyVector::Velocity, &qnphys::Vec::y, false);
}
bool GV_PhySpeedX(CInstance* self, int32_t, RValue* out) { return ResultPerStep(self, out, &qnphys::Vec::x); }
bool SV_PhySpeedX(CInstance* self, int32_t, RValue* value)
{
    // true makes the value count per step. The game speed is applied once, at the moment of the
    // write; the body is then given metres per second.
    return SetBodyAxis(self, value, BodyVector::Velocity, &qnphys::Vec::x, true);
}
bool GV_PhySpeedY(CInstance* self, int32_t, RValue* out) { return ResultPerStep(self, out, &qnphys::Vec::y); }
bool SV_PhySpeedY(CInstance* self, int32_t, RValue* value)
{
    return SetBodyAxis(self, value, BodyVector::Velocity, &qnphys::Vec::y, true);
}

// ---- body settings ------------------------------------------------------------------------------

bool GV_PhyAngularDamping(CInstance* self, int32_t, RValue* out)
{
    return ResultBody(self, out, [](const qnphys::Body& body) { return body.GetAngularDamping(); });
}
bool SV_PhyAngularDamping(CInstance* self, int32_t, RValue* value) { return SetBodyFloat(self, value, &qnphys::Body::SetAngularDamping); }
bool GV_PhyLinearDamping(CInstance* self, int32_t, RValue* out)
{
    return ResultBody(self, out, [](const qnphys::Body& body) { return body.GetLinearDamping(); });
}
bool SV_PhyLinearDamping(CInstance* self, int32_t, RValue* value) { return SetBodyFloat(self, value, &qnphys::Body::SetLinearDamping); }

bool GV_PhyBullet(CInstance* self, int32_t, RValue* out)
{
    return ResultBody(self, out, [](const qnphys::Body& body) { return body.IsBullet() ? 1.0f : 0.0f; });
}
bool SV_PhyBullet(CInstance* self, int32_t, RValue* value)
{
    return SetBodyFlag(self, value, [](qnphys::Body& body, bool on) { body.SetBullet(on); });
}
bool GV_PhyFixedRotation(CInstance* self, int32_t, RValue* out)
{
    return ResultBody(self, out, [](const qnphys::Body& body) { return body.IsFixedRotation() ? 1.0f : 0.0f; });
}
bool SV_PhyFixedRotation(CInstance* self, int32_t, RValue* value)
{
    return SetBodyFlag(self, value, [](qnphys::Body& body, bool on) { body.SetFixedRotation(on); });
}
bool GV_PhyActive(CInstance* self, int32_t, RValue* out)
{
    // This is the enabled state, which is separate from sleep: phy_sleeping reads IsAwake.
    return ResultBody(self, out, [](const qnphys::Body& body) { return body.IsEnabled() ? 1.0f : 0.0f; });
}
bool SV_PhyActive(CInstance* self, int32_t, RValue* value)
{
    return SetBodyFlag(self, value, [](qnphys::Body& body, bool on) { body.SetEnabled(on); });
}

// ---- read-only body state ------------------------------------------------------------------------

bool GV_PhyMass(CInstance* self, int32_t, RValue* out)
{
    return ResultBody(self, out, [](const qnphys::Body& body) { return body.GetMass(); });
}

// About the body's origin, as the kit keeps it.
bool GV_PhyInertia(CInstance* self, int32_t, RValue* out)
{
    return ResultBody(self, out, [](const qnphys::Body& body) { return body.GetInertia(); });
}

bool GV_PhyComX(CInstance* self, int32_t, RValue* out)
{
    return ResultScaled(self, out, [](const CPhysicsObject& object) { return object.m_body->GetWorldCentre().x; });
}
bool GV_PhyComY(CInstance* self, int32_t, RValue* out)
{
    return ResultScaled(self, out, [](const CPhysicsObject& object) { return object.m_body->GetWorldCentre().y; });
}

bool GV_PhySpeed(CInstance* self, int32_t, RValue* out)
{
    CPhysicsWorld* world;
    CPhysicsObject* object;
    if (!NeedsWorldAndObject(self, out, &world, &object)) return true;
    const double fps = Timing_GetFPS(&g_GameTiming);
    // Each axis is narrowed to float before it is squared. A velocity of 3 and 4 metres per second
    // at a scale of 0.1 and 60 steps per second gives 0.5 and about 0.667, so a speed of about
    // 0.833.
    const float ax = float(double(object->m_body->GetLinearVelocity().x / world->m_scale) / fps);
    const float ay = float(double(object->m_body->GetLinearVelocity().y / world->m_scale) / fps);
    return ResultFloat(out, std::sqrt(ax * ax + ay * ay));
}

bool GV_PhyDynamic(CInstance* self, int32_t, RValue* out)
{
    // A body that is neither dynamic nor kinematic reads 0 here and in phy_kinematic.
    return ResultBody(self, out, [](const qnphys::Body& body) { return body.GetType() == qnphys::BODY_DYNAMIC ? 1.0f : 0.0f; });
}
bool GV_PhyKinematic(CInstance* self, int32_t, RValue* out)
{
    return ResultBody(self, out, [](const qnphys::Body& body) { return body.GetType() == qnphys::BODY_KINEMATIC ? 1.0f : 0.0f; });
}
bool GV_PhySleeping(CInstance* self, int32_t, RValue* out)
{
    // Inverted: the body reports being awake, the variable being asleep.
    return ResultBody(self, out, [](const qnphys::Body& body) { return body.IsAwake() ? 0.0f : 1.0f; });
}

bool GV_PhyPositionXprevious(CInstance* self, int32_t, RValue* out)
{
    // m_previousX is divided by the scale like the body's position, so it must be stored in
    // metres, and reading it needs a world.
    return ResultScaled(self, out, [](const CPhysicsObject& object) { return object.m_previousX; });
}
bool GV_PhyPositionYprevious(CInstance* self, int32_t, RValue* out)
{
    return ResultScaled(self, out, [](const CPhysicsObject& object) { return object.m_previousY; });
}

// ---- the contact being reported ---------------------------------------------------------------------

bool GV_PhyCollisionPoints(CInstance* self, int32_t, RValue* out)
{
    if (World() == nullptr) return Variable_ResultUndefined(out);
    return Variable_ResultReal(out, double(World()->GetContactPointCount(Variable_SelfInstance(self))));
}

// These four use the index, which the other getters ignore. The name serves only the error
// message; the two flags choose normal or point, then x or y.
bool GV_PhyCollisionX(CInstance* self, int32_t i, RValue* out) { return ResultContact(self, i, out, "phy_collision_x", false, true); }
bool GV_PhyCollisionY(CInstance* self, int32_t i, RValue* out) { return ResultContact(self, i, out, "phy_collision_y", false, false); }
bool GV_PhyColNormalX(CInstance* self, int32_t i, RValue* out) { return ResultContact(self, i, out, "phy_col_normal_x", true, true); }
bool GV_PhyColNormalY(CInstance* self, int32_t i, RValue* out) { return ResultContact(self, i, out, "phy_col_normal_y", true, false); }
