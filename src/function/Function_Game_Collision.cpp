// The collision query, placement and geometry built-ins, and the moves
// that respect collisions: argument reading, target dispatch over numbers,
// instance and object refs, tile-map refs and arrays of them, and the
// result values.
#include <algorithm>
#include <cmath>
#include <vector>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Operators.h"
#include "code/Code_Value.h"
#include "collision/Collision_Main.h"
#include "collision/Collision_Tilemap.h"
#include "function/Function_Data_Structures.h"
#include "function/Function_Game_Handlers.h"
#include "function/Function_Shared.h"
#include "object/Instance.h"
#include "object/Object_Lists.h"
#include "option/Option_Main.h"
#include "run/Run_Command.h"
#include "support/Support_Data_Structures.h"

namespace {

// Of these three script targets, ResolveSelfOther turns only self and other into instance ids.
// kTargetAll is handed to the commands as it is, by F_PlaceEmpty and F_PositionEmpty.
constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetAll = -3;
// As a packed value this has all 64 bits set, so Payload yields it only when type and index are
// both -1.
constexpr int64_t kNoHit = -1;
// Starting value of the search in F_DistanceToObject, and so both its answer when nothing
// qualifies and its upper bound.
constexpr double kFarAway = 1000000.0;
constexpr const char* kCollisionTestError = "Collision test being called with handle that isn't a tilemap, instance or object %d\n";

// Self as the commands see it: none when it is not an instance.
CInstance* SelfInstance(CInstance* self) { return IsInstance(self) ? self : nullptr; }

// Packs the ref type into the upper 32 bits and the index into the lower 32; type 1 with index 5
// gives 0x100000005. The casts through uint32_t stop sign extension: a negative index would
// otherwise fill the upper half with ones and wipe out the type.
int64_t Payload(int32_t type, int32_t index) { return int64_t((uint64_t(uint32_t(type)) << 32) | uint32_t(index)); }

// Undoes Payload. A miss becomes an instance ref to kNoone instead of a plain number, so the
// script gets a ref either way. The old value of result is released by the assignment, so it has
// to be initialised beforehand.
void SetPayload(RValue& result, int64_t payload)
{
    if (payload == kNoHit) {
        Value_AssignRef(&result, REFTYPE_INSTANCE, kNoone);
        return;
    }
    Value_AssignRef(&result, int32_t(uint64_t(payload) >> 32), int32_t(uint32_t(payload)));
}

// The kind is tested first, so the ref type is read only from a value that is a ref.
bool IsRefOf(const RValue* v, int32_t type) { return Value_Kind(v) == VALUE_REF && Value_RefType(v) == type; }

// Walks a target value: the elements of an array in order, else the value
// itself. A tile-map ref goes to the tile test, anything else is read as a
// number for the core; a ref of another type raises the error (outside
// arrays only). Without a list the first hit ends the walk; its payload.
template <typename Tile, typename Core>
int64_t WalkTargetValue(const RValue* target, const char* error, Tile tile, Core core, CollisionHitList* list)
{
    // Tests one value, with the list passed through to the callable. A core that is given a list
    // must store its hits there and return null, because a non-null return would end an array walk
    // at that element.
    auto one = [&](const RValue* v) -> int64_t {
        // The tile test runs before the list is looked at, so with a list it still gathers. The
        // payload is then withheld as kNoHit, which keeps the walk going to the next element.
        if (IsRefOf(v, REFTYPE_TILEMAP)) return tile(Value_RefIndex(v), list) && list == nullptr ? Payload(REFTYPE_TILEMAP, Value_RefIndex(v)) : kNoHit;
        // The value is read as argument 0 of a one-element argument array, so array elements get
        // the same number conversion as direct arguments.
        CInstance* hit = core(Arg_GetInt32(v, 0), list);
        return hit != nullptr ? Payload(REFTYPE_INSTANCE, hit->i_id) : kNoHit;
    };
    if (Value_Kind(target) == VALUE_ARRAY) {
        const RefArray* array = target->arr;
        // A null array pointer counts as an empty array and gives no hit. The walk is one level
        // deep: an array inside the array goes to the number conversion, not to another walk.
        for (int32_t i = 0; array != nullptr && i < array->length; ++i) {
            const int64_t hit = one(&array->items[i]);
            if (hit != kNoHit) return hit;
        }
        return kNoHit;
    }
    // Plain numbers pass this test, as do tile-map, object and instance refs. Any other ref ends
    // as a miss after the error, so the caller still has a payload to store.
    if (Value_Kind(target) == VALUE_REF && !IsRefOf(target, REFTYPE_TILEMAP) && !IsRefOf(target, REFTYPE_OBJECT) &&
        !IsRefOf(target, REFTYPE_INSTANCE)) {
        RaiseScriptError(error, Value_RefType(target));
        return kNoHit;
    }
    return one(target);
}

// Every hit gathered, copied into the ds_list and counted.
template <typename Tile, typename Core>
void FillInto(RValue* result, const RValue* target, CDS_List* destination, bool ordered, float cx, float cy, const char* error, Tile tile,
              Core core)
{
    // Hits are gathered over the whole target before anything is copied, so ordering can span all
    // elements of an array target and not just one. The walk's return value is not needed here.
    CollisionHitList hits;
    WalkTargetValue(target, error, tile, core, &hits);
    Collision_FillResultList(hits, destination, cx, cy, ordered);
    // The count is that of the hits gathered by this call and is not read back from the
    // destination list.
    Value_AssignReal(result, double(hits.hits.size()));
}

// A list form: the ds_list first (a missing one stops the built-in). The
// ordered flag after the list is false when it is not given:
// instance_position_list is registered without it.
template <typename Tile, typename Core>
void FillList(RValue& result, const RValue* target, int32_t argc, const RValue* args, int32_t listArg, float cx, float cy, const char* error,
              Tile tile, Core core)
{
    CDS_List* destination = DsList_Get(Arg_GetInt32(args, listArg));
    // Leaving here means that no collision test runs and result keeps whatever value it came in
    // with.
    if (destination == nullptr) return;
    // The argc test must come first, as it keeps the read inside the arguments given. With the
    // list at 3, as in instance_position_list, the flag would be argument 4 and is read only when
    // argc is at least 5.
    const bool ordered = argc > listArg + 1 && Arg_GetBool(args, listArg + 1);
    FillInto(&result, target, destination, ordered, cx, cy, error, tile, core);
}

// Shared end of the point, rectangle, line and instance_position queries. A negative listArg
// selects the single-hit form, which passes a null list and stores a ref; otherwise the hits go to
// the ds_list and result is a count. Both forms use the same tile and core callables, so they
// cannot drift apart in what they test.
template <typename Tile, typename Core>
void QueryBuiltin(RValue& result, int32_t argc, RValue* args, int32_t targetArg, int32_t listArg, float cx, float cy, const char* error,
                  const char* listError, Tile tile, Core core)
{
    if (listArg < 0) {
        SetPayload(result, WalkTargetValue(&args[targetArg], error, tile, core, nullptr));
        return;
    }
    FillList(result, &args[targetArg], argc, args, listArg, cx, cy, listError, tile, core);
}

// ---- shape queries ------------------------------------------------------------------

struct ShapeArgs {
    // Corners as the script gave them; they are not sorted here.
    float x1, y1, x2, y2;
    // notSelf is true only if the script asked for it and the caller really is an instance, since
    // otherwise there is no self to leave out.
    bool precise, notSelf;
};

// Argument layout common to the rectangle, line and ellipse queries: four coordinates, the target
// at 4 (left for the caller to walk), precise at 5 and notSelf at 6. The list forms add the list
// at 7 and the ordered flag at 8.
ShapeArgs ReadBox(CInstance* self, const RValue* args)
{
    return {Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetBool(args, 5),
            Arg_GetBool(args, 6) && IsInstance(self)};
}

void CollisionPoint(RValue& result, CInstance* self, int32_t argc, RValue* args, bool listForm)
{
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const bool precise = Arg_GetBool(args, 3), notSelf = Arg_GetBool(args, 4) && IsInstance(self);
    CInstance* me = SelfInstance(self);
    // A point has two coordinates, so the target sits at 2, precise and notSelf at 3 and 4, and
    // the list at 5. The precise flag reaches only the instance test; the tile-map point test
    // takes no such argument.
    QueryBuiltin(
        result, argc, args, 2, listForm ? 5 : -1, x, y, "collision_point being called with handle that isn't a tilemap, instance or object %d\n",
        "collision_point_list being called with handle that isn't a tilemap, instance or object %d\n",
        [&](int32_t map, CollisionHitList* list) { return Tilemap_PointPlace(x, y, map, list); },
        [&](int32_t target, CollisionHitList* list) { return Command_CollisionPoint(me, x, y, target, precise, notSelf, list); });
}

void CollisionRectangle(RValue& result, CInstance* self, int32_t argc, RValue* args, bool listForm)
{
    const ShapeArgs a = ReadBox(self, args);
    CInstance* me = SelfInstance(self);
    const int32_t space = Collision_SpaceOf(self);
    // The middle of the rectangle goes along with the ordered flag as the reference point: corners
    // (0, 0) and (10, 20) give (5, 10).
    QueryBuiltin(
        result, argc, args, 4, listForm ? 7 : -1, (a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2,
        "collision_rectangle being called with handle that isn't a tilemap, instance or object %d\n",
        "collision_rectangle_list being called with handle that isn't a tilemap, instance or object %d\n",
        [&](int32_t map, CollisionHitList* list) { return Tilemap_CollisionRect(a.x1, a.y1, a.x2, a.y2, map, list, a.precise); },
        [&](int32_t target, CollisionHitList* list) {
            return Command_CollisionRectangle(me, a.x1, a.y1, a.x2, a.y2, space, target, a.precise, a.notSelf, list);
        });
}

void CollisionLine(RValue& result, CInstance* self, int32_t argc, RValue* args, bool listForm)
{
    const ShapeArgs a = ReadBox(self, args);
    CInstance* me = SelfInstance(self);
    const int32_t space = Collision_SpaceOf(self);
    // The reference point for an ordered list is the first end of the line, not its middle, so
    // swapping the two ends can change the order of the hits though the line is the same.
    QueryBuiltin(
        result, argc, args, 4, listForm ? 7 : -1, a.x1, a.y1, "collision_line being called with handle that isn't a tilemap, instance or object %d\n",
        "collision_line_list being called with handle that isn't a tilemap, instance or object %d\n",
        [&](int32_t map, CollisionHitList* list) { return Tilemap_CollisionLine(a.x1, a.y1, a.x2, a.y2, map, list, a.precise); },
        [&](int32_t target, CollisionHitList* list) {
            return Command_CollisionLine(me, a.x1, a.y1, a.x2, a.y2, space, target, a.precise, a.notSelf, list);
        });
}


// The ellipse inscribed in the box against a target value.
auto EllipseTile(float x1, float y1, float x2, float y2, bool precise)
{
    // Captures by value because the lambda is returned and outlives these parameters; captured
    // references would dangle.
    return [=](int32_t map, CollisionHitList* list) { return Tilemap_CollisionEllipse(x1, y1, x2, y2, map, list, precise); };
}
// Counterpart of EllipseTile for numbers, instances and objects, also capturing by value. Unlike
// the rectangle and line cores it passes no collision space to its command.
auto EllipseCore(CInstance* self, float x1, float y1, float x2, float y2, bool precise, bool notSelf)
{
    return [=](int32_t target, CollisionHitList* list) { return Command_CollisionEllipse(self, x1, y1, x2, y2, target, precise, notSelf, list); };
}

} // namespace

// Single-hit ellipse test with external linkage. The circle and ellipse built-ins reach it through
// CollisionEllipseBox. self may be something other than an instance, as SelfInstance turns that
// into null for the command.
void Collision_TestTargetShape(CInstance* self, float x1, float y1, float x2, float y2, const RValue* target, bool precise, bool notSelf,
                               RValue* result)
{
    SetPayload(*result, WalkTargetValue(target, kCollisionTestError, EllipseTile(x1, y1, x2, y2, precise),
                                        EllipseCore(SelfInstance(self), x1, y1, x2, y2, precise, notSelf), nullptr));
}

// List form of the same test. The destination is already looked up by the caller:
// CollisionEllipseBox returns on a missing list before it gets here. The centre of the box is the
// reference point for ordering.
void Collision_TestTargetShapeList(CInstance* self, float x1, float y1, float x2, float y2, const RValue* target, bool precise, bool notSelf,
                                   CDS_List* destination, bool ordered, RValue* result)
{
    FillInto(result, target, destination, ordered, (x1 + x2) / 2, (y1 + y2) / 2, kCollisionTestError, EllipseTile(x1, y1, x2, y2, precise),
             EllipseCore(SelfInstance(self), x1, y1, x2, y2, precise, notSelf));
}

// Tests self as if it stood at (x, y) and returns the packed first hit, to be compared with
// kNoHit. instance_place, place_meeting, place_empty and move_and_collide all rely on it, so a
// change here affects every one of them. The walk gets no list, so hits is null in both lambdas.
int64_t Collision_PlaceTarget(CInstance* self, float x, float y, const RValue* target)
{
    return WalkTargetValue(
        target, kCollisionTestError, [&](int32_t map, CollisionHitList* hits) { return Tilemap_InstancePlace(self, x, y, map, hits, true); },
        [&](int32_t t, CollisionHitList* hits) { return Command_InstancePlace(self, x, y, t, hits); }, nullptr);
}

namespace {

// collision_circle and collision_ellipse: the ellipse inscribed in the box.
void CollisionEllipseBox(RValue& result, CInstance* self, int32_t argc, const RValue* args, int32_t targetArg, const ShapeArgs& a,
                         bool listForm)
{
    // The other arguments sit at fixed distances from the target: precise +1, notSelf +2, list +3,
    // ordered +4. For a circle, whose target is 3, the list is argument 6; for an ellipse, whose
    // target is 4, it is argument 7.
    if (!listForm) {
        Collision_TestTargetShape(self, a.x1, a.y1, a.x2, a.y2, &args[targetArg], a.precise, a.notSelf, &result);
        return;
    }
    CDS_List* destination = DsList_Get(Arg_GetInt32(args, targetArg + 3));
    if (destination == nullptr) return;
    const bool ordered = argc > targetArg + 4 && Arg_GetBool(args, targetArg + 4);
    Collision_TestTargetShapeList(self, a.x1, a.y1, a.x2, a.y2, &args[targetArg], a.precise, a.notSelf, destination, ordered, &result);
}

void CollisionCircle(RValue& result, CInstance* self, int32_t argc, RValue* args, bool listForm)
{
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), r = Arg_GetFloat(args, 2);
    // The circle becomes its bounding square, in which the inscribed ellipse is the circle itself:
    // centre (10, 10) with radius 4 gives corners (6, 6) and (14, 14).
    const ShapeArgs a = {x - r, y - r, x + r, y + r, Arg_GetBool(args, 4), Arg_GetBool(args, 5) && IsInstance(self)};
    CollisionEllipseBox(result, self, argc, args, 3, a, listForm);
}

void CollisionEllipse(RValue& result, CInstance* self, int32_t argc, RValue* args, bool listForm)
{
    CollisionEllipseBox(result, self, argc, args, 4, ReadBox(self, args), listForm);
}

void InstancePosition(RValue& result, CInstance* self, int32_t argc, RValue* args, bool listForm)
{
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const int32_t space = Collision_SpaceOf(self);
    // The list follows the target directly at 3, as there are no precise and notSelf arguments.
    // The command gets the caller's collision space but not the caller.
    QueryBuiltin(
        result, argc, args, 2, listForm ? 3 : -1, x, y, "instance_position being called with handle that isn't a tilemap, instance or object %d\n",
        "instance_position_list being called with handle that isn't a tilemap, instance or object %d\n",
        [&](int32_t map, CollisionHitList* list) { return Tilemap_PointPlace(x, y, map, list); },
        [&](int32_t target, CollisionHitList* list) { return Command_InstancePosition(x, y, space, target, list); });
}


} // namespace

// The handlers from here to F_InstancePositionList only choose between the single-hit and the list
// form of their shared function; the other instance plays no part in them.
void F_CollisionPoint(RValue& r, CInstance* self, CInstance*, int32_t argc, RValue* args) { CollisionPoint(r, self, argc, args, false); }

void F_CollisionPointList(RValue& r, CInstance* self, CInstance*, int32_t argc, RValue* args) { CollisionPoint(r, self, argc, args, true); }

void F_CollisionRectangle(RValue& r, CInstance* self, CInstance*, int32_t argc, RValue* args) { CollisionRectangle(r, self, argc, args, false); }

void F_CollisionRectangleList(RValue& r, CInstance* self, CInstance*, int32_t argc, RValue* args) { CollisionRectangle(r, self, argc, args, true); }

void F_CollisionLine(RValue& r, CInstance* self, CInstance*, int32_t argc, RValue* args) { CollisionLine(r, self, argc, args, false); }

void F_CollisionLineList(RValue& r, CInstance* self, CInstance*, int32_t argc, RValue* args) { CollisionLine(r, self, argc, args, true); }

void F_CollisionCircle(RValue& r, CInstance* self, CInstance*, int32_t argc, RValue* args) { CollisionCircle(r, self, argc, args, false); }

void F_CollisionCircleList(RValue& r, CInstance* self, CInstance*, int32_t argc, RValue* args) { CollisionCircle(r, self, argc, args, true); }

void F_CollisionEllipse(RValue& r, CInstance* self, CInstance*, int32_t argc, RValue* args) { CollisionEllipse(r, self, argc, args, false); }

void F_CollisionEllipseList(RValue& r, CInstance* self, CInstance*, int32_t argc, RValue* args) { CollisionEllipse(r, self, argc, args, true); }

void F_InstancePosition(RValue& r, CInstance* self, CInstance*, int32_t argc, RValue* args) { InstancePosition(r, self, argc, args, false); }

void F_InstancePositionList(RValue& r, CInstance* self, CInstance*, int32_t argc, RValue* args) { InstancePosition(r, self, argc, args, true); }

namespace {

// ---- placement -------------------------------------------------------------------------

} // namespace

void F_InstancePlace(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // The target is passed as a whole value and not as a number, so that arrays and tile-map refs
    // reach the walk intact.
    SetPayload(result, Collision_PlaceTarget(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), &args[2]));
}

void F_InstancePlaceList(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    // The same two tests as in Collision_PlaceTarget, but with a hit list, so the walk gathers
    // instead of stopping at the first hit. The list is argument 3 and the ordered flag argument
    // 4.
    FillList(
        result, &args[2], argc, args, 3, x, y, "instance_place_list being called with handle that isn't a tilemap, instance or object %d\n",
        [&](int32_t map, CollisionHitList* hits) { return Tilemap_InstancePlace(self, x, y, map, hits, true); },
        [&](int32_t t, CollisionHitList* hits) { return Command_InstancePlace(self, x, y, t, hits); });
}

namespace {

// Replaces -1 and -2 by the id of the calling or the other instance. When that is not an instance
// the number stays as it was, and so does any other target: -3 comes back as -3.
int32_t ResolveSelfOther(int32_t target, CInstance* self, CInstance* other)
{
    if (target == kTargetSelf && IsInstance(self)) return self->i_id;
    if (target == kTargetOther && IsInstance(other)) return other->i_id;
    return target;
}

// Tells plain numbers from refs and arrays. Callers overwrite the argument after this test, which
// would destroy an array or a ref.
bool IsNumber(const RValue* v)
{
    const uint32_t kind = Value_Kind(v);
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64;
}

} // namespace

void F_PlaceMeeting(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    // The resolved id is written back into the argument because Collision_PlaceTarget takes a
    // value, not a number. Only a direct number is resolved this way; a -1 inside an array reaches
    // the command unchanged.
    if (IsNumber(&args[2])) Value_AssignReal(&args[2], ResolveSelfOther(Arg_GetInt32(args, 2), self, other));
    Value_AssignReal(&result, Collision_PlaceTarget(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), &args[2]) != kNoHit ? 1 : 0);
}

void F_PositionMeeting(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    CInstance* me = SelfInstance(self);
    const int64_t hit = WalkTargetValue(
        &args[2], "position_meeting being called with handle that isn't a tilemap, instance or object %d\n",
        [&](int32_t map, CollisionHitList* list) { return Tilemap_PointPlace(x, y, map, list); },
        [&](int32_t target, CollisionHitList* list) {
            // Resolving inside the core covers array elements too, since the walk calls it for
            // each of them. The test is precise and does not leave out the caller.
            return Command_CollisionPoint(me, x, y, ResolveSelfOther(target, self, other), true, false, list);
        },
        nullptr);
    Value_AssignReal(&result, hit != kNoHit ? 1 : 0);
}

void F_PlaceFree(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Value_AssignReal(&result, Command_PlaceFree(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)) ? 1 : 0);
}

void F_PlaceEmpty(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    // Without a third argument the place is tested against everything; with one, only against that
    // target, which may be an array or a tile-map ref. Self and other are not resolved here.
    const bool empty = argc < 3 ? Command_PlaceEmpty(self, x, y, kTargetAll) : Collision_PlaceTarget(self, x, y, &args[2]) == kNoHit;
    Value_AssignReal(&result, empty ? 1 : 0);
}

void F_PositionEmpty(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const bool occupied = Command_PositionOccupied(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Collision_SpaceOf(self), kTargetAll);
    Value_AssignReal(&result, occupied ? 0 : 1);
}

void F_PositionDestroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Command_DestroyPosition(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)); }

void F_PositionChange(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The game options must allow this call. Otherwise it raises the error and changes no
    // instance.
    if ((g_OptionChunk.flags & kOptionInstanceChangeAllowed) == 0) {
        RaiseScriptError("Calling position_change when it is marked as deprecated");
        return;
    }
    Command_ChangePosition(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetInt32(args, 2), Arg_GetBool(args, 3));
}

namespace {

// Whether value lies within 0.001 of a multiple of snap. With snap 16, 31.9995 gives n = 2 and a
// difference of 0.0005, so it is snapped; 33 also gives n = 2 but differs by 1.
bool IsSnapped(double value, double snap)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative steps.
    // All of them count as snapped, and the division below never sees a zero.
    if (!(snap > 0)) return true;
    // Rounding to the nearest multiple accepts values just below it as well; truncation would turn
    // 31.9995 / 16 into 1 and leave a difference of almost a full step.
    const double n = std::nearbyint(value / snap);
    return std::fabs(value - n * snap) < 0.001;
}

} // namespace

void F_PlaceSnapped(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (!IsInstance(self)) {
        RaiseScriptError("place_snapped() can only be called from an instance\n");
        return;
    }
    const bool snapped = IsSnapped(self->i_x, Arg_GetReal(args, 0)) && IsSnapped(self->i_y, Arg_GetReal(args, 1));
    Value_AssignReal(&result, snapped ? 1 : 0);
}

namespace {

// Signed distance from v to the range, zero inside it and on its ends. For the range 10 to 20, 7
// gives -3, 25 gives 5 and 15 gives 0.
double AxisGap(double v, float low, float high)
{
    if (v < low) return v - low;
    if (v > high) return v - high;
    return 0;
}

} // namespace

void F_DistanceToPoint(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (!IsInstance(self)) {
        RaiseScriptError("distance_to_point() can only be called from an instance\n");
        return;
    }
    // Has to come before the reads of i_bbox below, which take the stored edges as they are.
    self->EnsureBoundingBox(true);
    const double dx = AxisGap(Arg_GetReal(args, 0), self->i_bbox[BBOX_LEFT], self->i_bbox[BBOX_RIGHT]);
    const double dy = AxisGap(Arg_GetReal(args, 1), self->i_bbox[BBOX_TOP], self->i_bbox[BBOX_BOTTOM]);
    // With a gap on one axis this is the distance to an edge, with gaps on both the distance to a
    // corner: -3 and 4 give 5. The signs vanish in the squares, and a point inside the box gives
    // 0.
    Value_AssignReal(&result, std::sqrt(dx * dx + dy * dy));
}

void F_DistanceToObject(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    double nearest = kFarAway;
    WithIterator iterator;
    WithIterator_InitInstances(&iterator, Arg_GetInt32(args, 0), self, other, false);
    // The check on self sits in the loop condition, so without a calling instance the body never
    // runs and the answer stays at kFarAway, with no error raised.
    for (CInstance* instance; IsInstance(self) && (instance = WithIterator_Current(&iterator)) != nullptr; WithIterator_Next(&iterator)) {
        // The caller may belong to the target it asks about and would then always win with its own
        // box; inactive instances are passed over as well.
        if (instance == self || !instance->IsActive()) continue;
        nearest = std::min(nearest, double(Instance_BoxDistance(instance, self)));
    }
    Value_AssignReal(&result, nearest);
}

namespace {

// ---- geometry ---------------------------------------------------------------------------

bool PointInTriangle(double px, double py, double x1, double y1, double x2, double y2, double x3, double y3)
{
    // Edge vectors from the first corner to the second (e) and third (f), and from it to the point
    // (g). The point is then expressed as w2 * e + w3 * f, which works for either winding of the
    // corners.
    const double ex = x2 - x1, ey = y2 - y1, fx = x3 - x1, fy = y3 - y1, gx = px - x1, gy = py - y1;
    const double ee = ex * ex + ey * ey, ef = ex * fx + ey * fy, eg = ex * gx + ey * gy, ff = fx * fx + fy * fy, fg = fx * gx + fy * gy;
    // For corners on one line the divisor is zero, and in exact arithmetic both numerators are
    // too. The weights then become NaN, every comparison below fails and the point counts as
    // outside.
    const double inv = 1 / (ee * ff - ef * ef);
    const double w3 = (ee * fg - ef * eg) * inv, w2 = (ff * eg - ef * fg) * inv;
    // The two edges at the first corner belong to the triangle, the edge opposite it does not.
    // With corners (0, 0), (10, 0), (0, 10), the point (2, 3) has weights 0.2 and 0.3 and is
    // inside, while (5, 5) has weights adding up to 1 and is outside.
    return w3 >= 0 && w2 >= 0 && w2 + w3 < 1;
}

} // namespace

void F_PointInCircle(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const float dx = Arg_GetFloat(args, 0) - Arg_GetFloat(args, 2), dy = Arg_GetFloat(args, 1) - Arg_GetFloat(args, 3);
    // A point exactly on the rim counts as inside.
    Value_AssignReal(&result, std::sqrt(dx * dx + dy * dy) <= Arg_GetFloat(args, 4) ? 1 : 0);
}

void F_PointInRectangle(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const float px = Arg_GetFloat(args, 0), py = Arg_GetFloat(args, 1);
    // All four edges count as inside. The corners are used in the order given, so they must come
    // as left, top, right, bottom; with left greater than right no point can match.
    const bool inside = Arg_GetFloat(args, 2) <= px && px <= Arg_GetFloat(args, 4) && Arg_GetFloat(args, 3) <= py && py <= Arg_GetFloat(args, 5);
    Value_AssignReal(&result, inside ? 1 : 0);
}

void F_PointInTriangle(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    double v[8];
    for (int32_t i = 0; i < 8; ++i) v[i] = Arg_GetReal(args, i);
    Value_AssignReal(&result, PointInTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]) ? 1 : 0);
}

namespace {

// Edges in sorted order, left <= right and top <= bottom, which the comparisons in
// F_RectangleInRectangle depend on.
struct Box {
    float left, top, right, bottom;
};

// Lets a script name any two opposite corners: (10, 0) and (2, 5) become left 2, top 0, right 10,
// bottom 5.
Box NormalisedBox(float x1, float y1, float x2, float y2) { return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)}; }

} // namespace

void F_RectangleInRectangle(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    float v[8];
    for (int32_t i = 0; i < 8; ++i) v[i] = Arg_GetFloat(args, i);
    const Box s = NormalisedBox(v[0], v[1], v[2], v[3]), d = NormalisedBox(v[4], v[5], v[6], v[7]);
    int32_t answer = 0;
    // Answers 1 when the first rectangle lies wholly in the second, 2 when they merely meet, 0
    // when apart. Containment has to be tested first, as a contained rectangle passes the overlap
    // test too. Shared edges count as meeting: x ranges 0 to 10 and 10 to 20 at the same height
    // give 2. A first rectangle that surrounds the second also gives 2.
    if (s.left >= d.left && s.right <= d.right && s.top >= d.top && s.bottom <= d.bottom) {
        answer = 1;
    } else if (s.left <= d.right && d.left <= s.right && s.top <= d.bottom && d.top <= s.bottom) {
        answer = 2;
    }
    Value_AssignReal(&result, answer);
}

void F_RectangleInCircle(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const float sx1 = Arg_GetFloat(args, 0), sy1 = Arg_GetFloat(args, 1), sx2 = Arg_GetFloat(args, 2), sy2 = Arg_GetFloat(args, 3);
    const float cx = Arg_GetFloat(args, 4), cy = Arg_GetFloat(args, 5), r = Arg_GetFloat(args, 6);
    // Clamping the centre to the rectangle gives the rectangle's point nearest to it; if even that
    // is out of reach, nothing overlaps. The clamp expects the first corner to hold the smaller
    // coordinates.
    const float qx = std::min(sx2, std::max(sx1, cx)), qy = std::min(sy2, std::max(sy1, cy));
    // Compares squares, which saves the root; points on the rim are within.
    auto within = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
    int32_t answer = 0;
    // A disc is convex, so four corners within it mean the whole rectangle is. For centre (0, 0),
    // radius 5 and a rectangle from (3, 0) to (10, 2), the nearest point (3, 0) is within but the
    // corner (10, 0) is not, giving 2.
    if (within(qx, qy)) answer = within(sx1, sy1) && within(sx2, sy1) && within(sx2, sy2) && within(sx1, sy2) ? 1 : 2;
    Value_AssignReal(&result, answer);
}

namespace {

// Whether an axis separates the triangle from the rectangle; touching
// projections count as apart.
bool Separates(float ax, float ay, const float (&tri)[6], const float (&rect)[8])
{
    // Both ranges start from the first vertex, which is why the loops begin at 1. The axis need
    // not have unit length, since it scales both projections alike.
    float tMin = tri[0] * ax + tri[1] * ay, tMax = tMin, rMin = rect[0] * ax + rect[1] * ay, rMax = rMin;
    for (int32_t i = 1; i < 3; ++i) {
        const float p = tri[2 * i] * ax + tri[2 * i + 1] * ay;
        tMin = std::min(tMin, p);
        tMax = std::max(tMax, p);
    }
    for (int32_t i = 1; i < 4; ++i) {
        const float p = rect[2 * i] * ax + rect[2 * i + 1] * ay;
        rMin = std::min(rMin, p);
        rMax = std::max(rMax, p);
    }
    return tMin >= rMax || rMin >= tMax;
}

} // namespace

void F_RectangleInTriangle(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    double v[10];
    for (int32_t i = 0; i < 10; ++i) v[i] = Arg_GetReal(args, i);
    const double corners[4][2] = {{v[0], v[1]}, {v[2], v[1]}, {v[2], v[3]}, {v[0], v[3]}};
    int32_t inside = 0;
    for (const auto& c : corners) inside += PointInTriangle(c[0], c[1], v[4], v[5], v[6], v[7], v[8], v[9]) ? 1 : 0;
    // All four corners inside means the convex triangle holds the whole rectangle; one to three
    // mean a partial overlap.
    int32_t answer = inside == 4 ? 1 : (inside > 0 ? 2 : 0);
    // No corner inside does not prove the shapes apart: the triangle may lie within the rectangle
    // or cut across it. This case is settled by looking for a separating axis.
    if (inside == 0) {
        float f[10];
        for (int32_t i = 0; i < 10; ++i) f[i] = float(v[i]);
        const float tri[6] = {f[4], f[5], f[6], f[7], f[8], f[9]};
        // The corners are not in outline order, which does no harm because Separates uses only the
        // smallest and largest projection.
        const float rect[8] = {f[0], f[1], f[2], f[1], f[0], f[3], f[2], f[3]};
        // The two directions of the rectangle's sides, then the normals of the triangle's three
        // edges. For two convex shapes these are all the directions that need testing.
        const float axes[5][2] = {{0, 1}, {1, 0}, {-(f[7] - f[5]), f[6] - f[4]}, {-(f[9] - f[7]), f[8] - f[6]}, {-(f[5] - f[9]), f[4] - f[8]}};
        // Overlap is assumed until one axis disproves it; a single separating axis is enough to
        // answer 0.
        answer = 2;
        for (const auto& axis : axes) {
            if (Separates(axis[0], axis[1], tri, rect)) {
                answer = 0;
                break;
            }
        }
    }
    Value_AssignReal(&result, answer);
}

namespace {

// ---- moves --------------------------------------------------------------------------------

constexpr float kHalfSqrt2 = 0.70710677f;

// The optional argument n, when given and not undefined.
bool Given(int32_t argc, const RValue* args, int32_t n) { return argc > n && Value_Kind(&args[n]) != VALUE_UNDEFINED; }

// Working state of one move_and_collide call. It borrows target and result, which must outlive it,
// and result must already be an array because Blocked pushes refs into it.
struct MoveAndCollide {
    CInstance* self;
    const RValue* target;
    RValue* result;
    // Payloads already reported, so that something touched on several tries appears in the result
    // once.
    std::vector<int64_t> seen;
    // The starting position and the farthest allowed distance from it on each axis; a negative
    // limit means none.
    float x0, y0, limitX, limitY;

    // The hit at (x, y), appended when new; false when the place is free.
    bool Blocked(float x, float y)
    {
        // The query stops at its first hit, so each tried position adds at most one entry even
        // where several targets overlap.
        const int64_t hit = Collision_PlaceTarget(self, x, y, target);
        if (hit == kNoHit) return false;
        if (std::find(seen.begin(), seen.end(), hit) == seen.end()) {
            seen.push_back(hit);
            // Assigning releases the old value: the fresh one starts defined.
            RValue value;
            Value_InitUndefined(&value);
            SetPayload(value, hit);
            Array_PushValue(result, &value);
        }
        return true;
    }
    float Clamp(float v, float origin, float limit) const
    {
        // Only negative limits are ignored; a limit of 0 pins the axis to its origin. With origin
        // 100 and limit 10, 115 becomes 110 and 85 becomes 90.
        if (limit < 0) return v;
        if (v < origin - limit) return origin - limit;
        return std::min(v, origin + limit);
    }
    // Moves there unless blocked.
    bool TryMove(float x, float y)
    {
        // Clamping comes before the test so that the position tested is the one taken. The limits
        // count from the start of the whole move, not from the current step.
        x = Clamp(x, x0, limitX);
        y = Clamp(y, y0, limitY);
        if (Blocked(x, y)) return false;
        self->SetPosition(x, y);
        return true;
    }
};

} // namespace

void F_MoveAndCollide(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    if (!IsInstance(self)) {
        RaiseScriptError("Error:: move_and_collide::current self is not an instance");
        return;
    }
    // Created before the early returns below, so those give the script an empty array instead of
    // an unset result.
    Array_CreateFromReals(&result, nullptr, 0);
    const float dx = Arg_GetFloat(args, 0), dy = Arg_GetFloat(args, 1);
    // Defaults to 4 when left out or undefined.
    const int32_t steps = argc >= 4 && Given(argc, args, 3) ? Arg_GetInt32(args, 3) : 4;
    // The slide direction and the limits are taken in pairs: with argc 5 the lone fifth argument
    // is ignored. An undefined member of a pair falls back to its own default.
    const float slideX = argc >= 6 && Given(argc, args, 4) ? Arg_GetFloat(args, 4) : 0;
    const float slideY = argc >= 6 && Given(argc, args, 5) ? Arg_GetFloat(args, 5) : 0;
    const float limitX = argc >= 8 && Given(argc, args, 6) ? Arg_GetFloat(args, 6) : -1;
    const float limitY = argc >= 8 && Given(argc, args, 7) ? Arg_GetFloat(args, 7) : -1;
    if (IsNumber(&args[2])) {
        const int32_t target = Arg_GetInt32(args, 2);
        if (target == kNoone) return;
        // move.target points at this argument, so the resolved id must be stored before the first
        // collision test.
        Value_AssignReal(&args[2], ResolveSelfOther(target, self, other));
    }
    MoveAndCollide move = {self, &args[2], &result, {}, self->i_x, self->i_y, limitX, limitY};
    // An instance that already overlaps at its start is not moved; what it overlaps is still
    // reported through Blocked.
    if (move.Blocked(move.x0, move.y0)) return;
    const double epsilon = g_MathEpsilon;
    // Also keeps a zero length away from the division that forms the unit direction.
    if (std::fabs(dx) < epsilon && std::fabs(dy) < epsilon) return;
    const bool slides = slideX != 0 || slideY != 0;
    const float slideLength = std::sqrt(slideX * slideX + slideY * slideY);
    // The slide direction is reduced to unit length; the flag prevents dividing zero by zero when
    // none was given.
    const float sx = slides ? slideX / slideLength : 0, sy = slides ? slideY / slideLength : 0;
    const float length = std::sqrt(dx * dx + dy * dy);
    const float ux = dx / length, uy = dy / length;
    if (steps <= 0) return;
    const float step = length / float(steps);
    float remaining = length;
    // Shrinks by one with every turn, including those that end in continue, so turn i may try
    // sidestep factors 1 to steps - i. With 4 steps that is up to 4, 3, 2 and then 1.
    int32_t limit = steps + 1;
    for (int32_t i = 0; i < steps; ++i, --limit) {
        float s = step;
        // A wide sidestep may use up several steps at once, leaving less than a full one. The last
        // step is then shortened, or the move ends when nothing is left.
        if (step > remaining) {
            if (remaining <= 0) return;
            s = remaining;
        }
        const float x = self->i_x, y = self->i_y;
        if (move.TryMove(x + s * ux, y + s * uy)) {
            remaining -= s;
            continue;
        }
        bool moved = false;
        for (int32_t k = 1; k < limit && !moved; ++k) {
            const float fk = float(k);
            if (slides) {
                // With a slide direction given, only that side is tried, leaning further towards
                // it as k grows.
                moved = move.TryMove(x + s * kHalfSqrt2 * (ux + fk * sx), y + s * kHalfSqrt2 * (uy + fk * sy));
            } else {
                // Without one, both perpendiculars are tried, (uy, -ux) first, and the second only
                // if the first is blocked. Heading right with s = 2 and k = 1, the offsets are
                // about (1.41, -1.41) and then (1.41, 1.41).
                moved = move.TryMove(x + s * kHalfSqrt2 * (ux + fk * uy), y + s * kHalfSqrt2 * (uy - fk * ux)) ||
                        move.TryMove(x + s * kHalfSqrt2 * (ux - fk * uy), y + s * kHalfSqrt2 * (uy + fk * ux));
            }
            // A sidestep is charged by its factor: with length 8 in 4 steps of 2, one taken at k =
            // 3 costs 6 and leaves 2, enough for one more step.
            if (moved) remaining -= fk * s;
        }
        // Once straight ahead and every sidestep are blocked the move is over; the instance keeps
        // the position it reached and the result the hits so far.
        if (!moved) return;
    }
}

// The contact, outside and bounce handlers come in pairs that run the same command and differ only
// in its last flag, true for the All form and false for the Solid form.
void F_MoveContactAll(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Command_MoveContact(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), true);
}

void F_MoveContactSolid(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Command_MoveContact(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), false);
}

void F_MoveOutsideAll(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Command_MoveOutside(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), true);
}

void F_MoveOutsideSolid(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Command_MoveOutside(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), false);
}

void F_MoveBounceAll(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) { Command_MoveBounce(self, Arg_GetBool(args, 0), true); }

void F_MoveBounceSolid(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) { Command_MoveBounce(self, Arg_GetBool(args, 0), false); }
