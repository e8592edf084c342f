// The skeleton built-ins of the graphics table: tracks, bounds and drawing
// (Function_Graphics_Skeleton.cpp); attachments, skins, slots and bones
// (Function_Graphics_SkeletonParts.cpp).
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

// Declares the script-callable skeleton functions under one signature, so that a single table can
// hold them. A function writes its answer to result, reads its inputs from args and, where it
// works on the calling object, takes that from self. The two helpers at the end carry the steps
// both source files share: from instance to skeleton state, and from arguments to sprite and list.
// A null from either means stop and leave the default already in result.
class CInstance;

void F_SkeletonAnimationGet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Takes a name and an optional loop flag, which is on when left out. Result 0 means no skeleton
// state.
void F_SkeletonAnimationSet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Takes name, track and an optional loop flag. No skeleton state gives -1 here, where the form
// above gives 0.
void F_SkeletonAnimationSetExt(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonAnimationMix(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Takes the track, then an optional reset flag and duration, which default to false and 0.
void F_SkeletonAnimationClear(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonAnimationGetFrame(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonAnimationSetFrame(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The result lies in 0 to 1, or is -1 for no skeleton state, a failed sync or a track of zero
// length.
void F_SkeletonAnimationGetPosition(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonAnimationSetPosition(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonAnimationIsFinished(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonAnimationIsLooping(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonAnimationGetDuration(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonAnimationGetFrames(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonAnimationGetEventFrames(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Uses no instance: argument 0 is the sprite and argument 1 the list that receives the names.
void F_SkeletonAnimationList(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonGetNumBounds(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Takes a polygon index, from 0 to one less than F_SkeletonGetNumBounds reports.
void F_SkeletonGetBounds(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The result is an array of four in the order minX, minY, maxX, maxY.
void F_SkeletonGetMinmax(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonCollisionDrawSet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DrawSkeleton(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DrawSkeletonTime(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DrawSkeletonCollision(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Argument 0 is an instance id, where the three draw functions above take a sprite.
void F_DrawSkeletonInstance(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// The plain create and replace forms read eight arguments; the Colour forms read ten, ending in
// colour and alpha.
void F_SkeletonAttachmentCreate(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonAttachmentCreateColour(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonAttachmentReplace(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonAttachmentReplaceColour(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonAttachmentDestroy(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonAttachmentExists(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonAttachmentGet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Argument 1 may be an attachment name, a sprite, or -1 for no attachment.
void F_SkeletonAttachmentSet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Takes a name and an array of skin names. The result is the new skin as an object, or undefined.
void F_SkeletonSkinCreate(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonSkinGet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonSkinSet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonSkinList(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonSlotAlphaGet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Packed from the top byte down as alpha, blue, green, red, with alpha fixed at 255.
void F_SkeletonSlotColourGet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonSlotColourSet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonSlotData(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The list is argument 0 here, but argument 1 in the sprite form above.
void F_SkeletonSlotDataInstance(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonSlotList(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The four bone functions take a bone name and a map. The getters clear and fill the map; the
// setters read from it the keys that are there.
void F_SkeletonBoneDataGet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonBoneDataSet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonBoneStateGet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonBoneStateSet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SkeletonBoneList(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Takes x, y and a list. What is found goes into the list, and the result is undefined.
void F_SkeletonFindSlot(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Shared by the two files.
class CSkeletonInstance;
class CSkeletonSprite;
// The common steps: raises unless self is an instance; its skeleton state,
// or null.
CSkeletonInstance* SkeletonBuiltin_State(CInstance* self);
// A sprite argument that must be a skeleton sprite, else the error
// "<builtin>: Sprite is not a Skeleton"; then the list argument that must
// name a list. Null after an error.
const CSkeletonSprite* SkeletonBuiltin_SpriteAndList(const RValue* args, const char* builtin, int32_t* list);
