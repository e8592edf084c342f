// The skeleton built-ins of tracks, bounds and drawing. The instance ones
// begin with the same steps: self must be an instance, the result is preset
// to the built-in's default, and an instance without a skeleton state keeps
// it.
#include "function/Function_Graphics_Skeleton.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "animation/Skeleton_Instance.h"
#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "function/Function_Data_Structures.h"
#include "function/Function_Shared.h"
#include "object/Instance.h"
#include "platform/Console.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Skeleton.h"

// Carries out the script calls that play and query skeleton tracks, report collision bounds and
// draw skeleton sprites. Track and bounds calls get the instance's state through the lookup below,
// which raises for a self that is no instance and returns null where there is no skeleton state;
// they preset their result first and return on null. Listing and most drawing start from a sprite
// argument instead and go to its CSkeletonSprite. Reads of the current frame sync the state to the
// instance first, and bounds reads update the bounds first.
CSkeletonInstance* SkeletonBuiltin_State(CInstance* self)
{
    Builtin_CheckInstanceContext(self);
    // The check above hands back no verdict, so the kind is tested again before a CInstance method
    // is called on self.
    if (!IsInstance(reinterpret_cast<const ZBObjectBase*>(self))) return nullptr;
    return self->GetSkeletonAnimation();
}

// Argument 0 is the sprite and argument 1 the list. With a wrong sprite *list is left as the
// caller set it.
const CSkeletonSprite* SkeletonBuiltin_SpriteAndList(const RValue* args, const char* builtin, int32_t* list)
{
    const CSprite* sprite = SpriteArg(args, 0);
    const CSkeletonSprite* skeleton = sprite != nullptr && sprite->m_kind == SPRITE_KIND_SKELETON ? sprite->m_skeletonSprite : nullptr;
    if (skeleton == nullptr) {
        RaiseScriptError("%s: Sprite is not a Skeleton", builtin);
        return nullptr;
    }
    *list = Ds_ArgIndex(args, 1, REFTYPE_DS_LIST);
    // *list is already written when this lookup fails, so callers must go by the returned pointer
    // and not by the index.
    return DsList_Get(*list) != nullptr ? skeleton : nullptr;
}

namespace {

// image_index, its pending advance and track 0 start again from frame 0.
void RestartTrackZero(CInstance* self, CSkeletonInstance* state)
{
    // The instance holds a playback position of its own, so rewinding the track alone would leave
    // image_index and the carry at the old place.
    self->i_imageindex = 0;
    self->i_imageWrapCarry = 0;
    state->SetFrame(0, 0);
}

// The track's length in whole frames at the game speed.
int32_t WholeTrackLength(const CSkeletonInstance* state, int32_t track) { return int32_t(state->GetAnimationLength(nullptr, track)); }

} // namespace

// ---- tracks ----------------------------------------------------------------------

void F_SkeletonAnimationGet(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    Value_SetStringCopy(&result, "");
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    // Track 0 is asked for unless exactly one argument is given.
    if (state != nullptr) Value_SetStringCopy(&result, state->GetAnimationName(argc == 1 ? Arg_GetInt32(args, 0) : 0));
}

void F_SkeletonAnimationSet(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, 0);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state == nullptr) return;
    const bool loop = argc < 2 || Arg_GetBool(args, 1);
    // A false return is the cue to rewind; on true the position is left as SetAnimation made it.
    // The result is 1 in both cases.
    if (!state->SetAnimation(Arg_GetString(args, 0), loop, self)) RestartTrackZero(self, state);
    Result_SetReal(result, 1);
}

void F_SkeletonAnimationSetExt(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state == nullptr) return;
    const int32_t track = Arg_GetInt32(args, 1);
    const bool loop = argc < 3 || Arg_GetBool(args, 2);
    // RestartTrackZero touches image_index, which belongs with track 0, so a change on track 1 or
    // above must not rewind the instance.
    if (!state->SetAnimationExt(Arg_GetString(args, 0), track, loop, self) && track == 0) RestartTrackZero(self, state);
    Result_SetReal(result, 1);
}

// The result tells whether a skeleton state was there, 1 or -1, and not whether the two names were
// known to it.
void F_SkeletonAnimationMix(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state == nullptr) return;
    state->SetMix(Arg_GetString(args, 0), Arg_GetString(args, 1), Arg_GetFloat(args, 2));
    Result_SetReal(result, 1);
}

void F_SkeletonAnimationClear(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, 0);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state == nullptr) return;
    const bool reset = argc > 1 && Arg_GetBool(args, 1);
    const float duration = argc > 2 ? Arg_GetFloat(args, 2) : 0;
    state->ClearTrack(Arg_GetInt32(args, 0), reset, duration);
}

void F_SkeletonAnimationGetFrame(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state == nullptr) return;
    // The frame is read after the state is brought in line with the instance; if that fails the
    // result stays -1.
    if (!state->SyncToInstance(self)) return;
    Result_SetReal(result, state->GetFrame(Arg_GetInt32(args, 0)));
}

void F_SkeletonAnimationSetFrame(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, 0);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state != nullptr) state->SetFrame(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1));
}

// Works in whole frames, so the value moves in steps: frame 7.9 of a track 30.5 frames long gives
// 7 / 30, about 0.233.
void F_SkeletonAnimationGetPosition(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state == nullptr) return;
    if (!state->SyncToInstance(self)) return;
    const int32_t track = Arg_GetInt32(args, 0);
    const int32_t length = WholeTrackLength(state, track);
    const int32_t frame = int32_t(state->GetFrame(track));
    // A zero length cannot be divided by, so -1 is kept. The clamp holds a frame past the end:
    // frame 45 of 30 gives 1.5, then 1.
    if (length != 0) Result_SetReal(result, std::clamp(double(frame) / double(length), 0.0, 1.0));
}

// The counterpart of the getter, but without a sync to the instance. A track of zero length is
// left alone.
void F_SkeletonAnimationSetPosition(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, 0);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state == nullptr) return;
    const int32_t track = Arg_GetInt32(args, 0);
    const float position = Arg_GetFloat(args, 1);
    // Keeps the fraction and lifts a negative one into range: 1.25 becomes 0.25 and -0.25 becomes
    // 0.75. Exactly 1 becomes 0, which is the start of the track and not its end.
    float p = position - std::trunc(position);
    if (p < 0) p += 1;
    const int32_t length = WholeTrackLength(state, track);
    if (length == 0) return;
    // With length 30 and p 0.25, 7.5 truncates to frame 7. A tiny negative position can round to p
    // = 1 in the addition above, giving frame 30; the clamp holds it at 29, the last frame.
    const int32_t frame = std::clamp(int32_t(float(length) * p), 0, length - 1);
    state->SetFrame(track, float(frame));
}

void F_SkeletonAnimationIsFinished(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetBool(result, false);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state == nullptr) return;
    // After a failed sync the answer is false, the same as for a track that has not finished.
    if (!state->SyncToInstance(self)) return;
    Result_SetBool(result, state->IsFinished(Arg_GetInt32(args, 0)));
}

void F_SkeletonAnimationIsLooping(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetBool(result, false);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state != nullptr) Result_SetBool(result, state->IsLooping(Arg_GetInt32(args, 0)));
}

// Looked up by animation name and not by track. A result of 0 also stands for no skeleton state.
void F_SkeletonAnimationGetDuration(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, 0);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state != nullptr) Result_SetReal(result, state->GetDuration(Arg_GetString(args, 0)));
}

void F_SkeletonAnimationGetFrames(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, 0);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state != nullptr) Result_SetReal(result, state->GetFrames(Arg_GetString(args, 0)));
}

void F_SkeletonAnimationGetEventFrames(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const double none = -1;
    // The fallback is an array too, so a script can index the result without testing its type
    // first.
    Array_CreateFromReals(&result, &none, 1);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state == nullptr) return;
    const std::vector<double> frames = state->GetEventFrames(Arg_GetString(args, 0), Arg_GetString(args, 1));
    Array_CreateFromReals(&result, frames.data(), int32_t(frames.size()));
}

// The names go into the list of argument 1; the result stays -1 either way.
void F_SkeletonAnimationList(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    int32_t list = -1;
    if (const CSkeletonSprite* skeleton = SkeletonBuiltin_SpriteAndList(args, "skeleton_animation_list", &list)) skeleton->ListAnimations(list);
}

// ---- bounds ----------------------------------------------------------------------

namespace {

// The state's bounds brought up to the pose, or null without a skeleton.
const qnskel::SkeletonBounds* UpdatedBounds(CSkeletonInstance* state)
{
    // The update has to come before the polygons are read, or they would show an earlier pose. The
    // returned pointer refers into the state, so it is for use within the built-in and not for
    // keeping.
    if (state == nullptr || state->Skeleton() == nullptr) return nullptr;
    state->UpdateBounds();
    return &state->RotatedBounds();
}

} // namespace

void F_SkeletonGetNumBounds(RValue& result, CInstance* self, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, 0);
    if (const qnskel::SkeletonBounds* bounds = UpdatedBounds(SkeletonBuiltin_State(self))) Result_SetReal(result, double(bounds->polygons.size()));
}

// The array holds the vertex count, the attachment name, then x and y per vertex. A polygon of 4
// vertices stores 8 floats and gives 10 items.
void F_SkeletonGetBounds(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const ArrayPair none[2] = {{0, nullptr}, {0, ""}};
    Array_CreateFromPairs(&result, none, 2);
    const qnskel::SkeletonBounds* bounds = UpdatedBounds(SkeletonBuiltin_State(self));
    const int32_t index = Arg_GetInt32(args, 0);
    // An index outside 0 to size - 1 gets the same fallback as an instance without a skeleton.
    if (bounds == nullptr || index < 0 || size_t(index) >= bounds->polygons.size()) return;
    const qnskel::SkeletonBounds::Polygon& polygon = bounds->polygons[size_t(index)];
    const size_t count = polygon.vertices.size() / 2;
    std::vector<ArrayPair> items = {{double(count), nullptr}, {0, polygon.attachment->name.c_str()}};
    for (size_t i = 0; i < count; ++i) {
        // Coordinates lie flat as x, y, x, y, so vertex 1 is read from elements 2 and 3. The
        // instance position is added here to reach room space.
        items.push_back({double(polygon.vertices[2 * i] + self->i_x), nullptr});
        items.push_back({double(polygon.vertices[2 * i + 1] + self->i_y), nullptr});
    }
    Array_CreateFromPairs(&result, items.data(), int32_t(items.size()));
}

void F_SkeletonGetMinmax(RValue& result, CInstance* self, CInstance*, int32_t, RValue*)
{
    double box[4] = {0, 0, 0, 0};
    const qnskel::SkeletonBounds* bounds = UpdatedBounds(SkeletonBuiltin_State(self));
    // With no polygons the box stays 0, 0, 0, 0 wherever the instance stands. Otherwise the
    // position is added: a minX of -16 for an instance at x 100 becomes 84.
    if (bounds != nullptr && !bounds->polygons.empty()) {
        box[0] = double(bounds->minX + self->i_x);
        box[1] = double(bounds->minY + self->i_y);
        box[2] = double(bounds->maxX + self->i_x);
        box[3] = double(bounds->maxY + self->i_y);
    }
    Array_CreateFromReals(&result, box, 4);
}

void F_SkeletonCollisionDrawSet(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state == nullptr) return;
    state->SetDrawBoundsFlag(Arg_GetBool(args, 0));
    Result_SetReal(result, 1);
}

// ---- drawing ---------------------------------------------------------------------

namespace {

// The sprite argument's skeleton wrapper; null for any other kind.
CSkeletonSprite* SkeletonToDraw(const RValue* args, CSprite** sprite)
{
    *sprite = SpriteArg(args, 0);
    // *sprite is filled in even when null is returned. Callers pass both on, because the draw
    // methods take the owning sprite as well.
    return *sprite != nullptr && (*sprite)->m_kind == SPRITE_KIND_SKELETON ? (*sprite)->m_skeletonSprite : nullptr;
}

} // namespace

// A self that is no instance raises nothing here: it is passed on as null and the drawing goes
// ahead. The result is -1 whether or not something was drawn.
void F_DrawSkeleton(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    CSprite* sprite = nullptr;
    CSkeletonSprite* skeleton = SkeletonToDraw(args, &sprite);
    if (skeleton == nullptr) return;
    CInstance* instance = IsInstance(reinterpret_cast<const ZBObjectBase*>(self)) ? self : nullptr;
    skeleton->DrawAnimation(Arg_GetString(args, 1), Arg_GetString(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                            Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), Arg_GetFloat(args, 8), Arg_GetUInt32(args, 9), Arg_GetFloat(args, 10),
                            instance, sprite);
}

// Reads its arguments in the same layout as F_DrawSkeleton, but passes no instance on.
void F_DrawSkeletonTime(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    CSprite* sprite = nullptr;
    CSkeletonSprite* skeleton = SkeletonToDraw(args, &sprite);
    if (skeleton == nullptr) return;
    skeleton->DrawTime(Arg_GetString(args, 1), Arg_GetString(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                       Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), Arg_GetFloat(args, 8), Arg_GetUInt32(args, 9), Arg_GetFloat(args, 10), sprite);
}

// The colour argument is read like the others but the outlines take the
// draw colour.
void F_DrawSkeletonCollision(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    CSprite* sprite = nullptr;
    CSkeletonSprite* skeleton = SkeletonToDraw(args, &sprite);
    if (skeleton == nullptr) return;
    (void)Arg_GetInt32(args, 8);
    // There is one text argument here and not two, so the floats run from argument 2 to 7.
    skeleton->DrawCollision(Arg_GetString(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                            Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), sprite);
}

// Draws from the state of the instance whose id is argument 0; self plays no part. Failed lookups
// are written to the debug console and not raised, so the script runs on.
void F_DrawSkeletonInstance(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    const int32_t id = Arg_GetInt32(args, 0);
    CInstance* instance = CInstance::FindById(id);
    if (instance == nullptr) {
        g_DebugConsole.Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    CSkeletonInstance* state = instance->GetSkeletonAnimation();
    if (state == nullptr) {
        g_DebugConsole.Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    // The sprite is the named instance's current one, not an argument.
    CSprite* sprite = Sprite_Get(instance->i_spriteindex);
    if (sprite == nullptr || sprite->m_skeletonSprite == nullptr) return;
    sprite->m_skeletonSprite->DrawInstanceCopy(*state, Arg_GetString(args, 1), Arg_GetString(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                                               Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), Arg_GetFloat(args, 8),
                                               Arg_GetUInt32(args, 9), Arg_GetFloat(args, 10), sprite);
}
