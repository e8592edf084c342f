// The handlers of the resource group's families, registered by
// Resource_InitFunctions.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

// Expands to one declaration with the signature that the rows of kResourceBuiltins expect, and
// leaves the semicolon to the line using it. The order of declarations here has no effect on
// script ids, which follow the table. The macro is undefined at the end so that the name does not
// leak into files including this header.
#define RESOURCE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
// Script execution.
RESOURCE_BUILTIN(F_ScriptExecute);
// Registered with an argument count of -1, like F_ScriptExecute, where most rows give a fixed
// number; argc tells how many entries of args are there.
RESOURCE_BUILTIN(F_ScriptExecuteExt);
RESOURCE_BUILTIN(F_ScriptExists);
RESOURCE_BUILTIN(F_ScriptGetName);
// Rooms.
RESOURCE_BUILTIN(F_RoomExists);
RESOURCE_BUILTIN(F_RoomGetName);
RESOURCE_BUILTIN(F_RoomGetInfo);
RESOURCE_BUILTIN(F_RoomSetWidth);
RESOURCE_BUILTIN(F_RoomSetHeight);
RESOURCE_BUILTIN(F_RoomSetPersistent);
RESOURCE_BUILTIN(F_RoomSetViewEnabled);
// One handler behind two script names, room_set_background_color and room_set_background_colour,
// so a change here reaches both spellings.
RESOURCE_BUILTIN(F_RoomSetBackgroundColour);
// Registered with 7 arguments, against 2 for the matching getter.
RESOURCE_BUILTIN(F_RoomSetViewport);
RESOURCE_BUILTIN(F_RoomGetViewport);
RESOURCE_BUILTIN(F_RoomGetCamera);
RESOURCE_BUILTIN(F_RoomSetCamera);
RESOURCE_BUILTIN(F_RoomAdd);
RESOURCE_BUILTIN(F_RoomDuplicate);
RESOURCE_BUILTIN(F_RoomAssign);
RESOURCE_BUILTIN(F_RoomInstanceAdd);
RESOURCE_BUILTIN(F_RoomInstanceClear);
// Asset tags.
RESOURCE_BUILTIN(F_AssetAddTags);
// Adding, removing and testing take 2 arguments; clearing and reading take 1. Asset type codes are
// part of the tag keys, so renumbering AssetType would also affect tags. The handlers of
// asset_get_index, asset_get_type and asset_get_ids are local to Function_Resource.cpp and need no
// declaration here.
RESOURCE_BUILTIN(F_AssetRemoveTags);
RESOURCE_BUILTIN(F_AssetClearTags);
RESOURCE_BUILTIN(F_AssetGetTags);
RESOURCE_BUILTIN(F_AssetHasTags);
RESOURCE_BUILTIN(F_AssetHasAnyTag);
RESOURCE_BUILTIN(F_TagGetAssets);
// Registered with 2 arguments, while F_TagGetAssets has 1.
RESOURCE_BUILTIN(F_TagGetAssetIds);
// Sprite queries and sprites made at run time.
RESOURCE_BUILTIN(F_SpriteExists);
RESOURCE_BUILTIN(F_SpriteGetName);
RESOURCE_BUILTIN(F_SpriteGetNumber);
RESOURCE_BUILTIN(F_SpriteGetWidth);
RESOURCE_BUILTIN(F_SpriteGetHeight);
RESOURCE_BUILTIN(F_SpriteGetXOffset);
RESOURCE_BUILTIN(F_SpriteGetYOffset);
RESOURCE_BUILTIN(F_SpriteGetBboxMode);
RESOURCE_BUILTIN(F_SpriteGetBboxLeft);
RESOURCE_BUILTIN(F_SpriteGetBboxRight);
RESOURCE_BUILTIN(F_SpriteGetBboxTop);
RESOURCE_BUILTIN(F_SpriteGetBboxBottom);
RESOURCE_BUILTIN(F_SpriteAdd);
RESOURCE_BUILTIN(F_SpriteAddExt);
RESOURCE_BUILTIN(F_SpriteReplace);
RESOURCE_BUILTIN(F_SpriteCreateFromSurface);
RESOURCE_BUILTIN(F_SpriteAddFromSurface);
RESOURCE_BUILTIN(F_SpriteDuplicate);
RESOURCE_BUILTIN(F_SpriteAssign);
RESOURCE_BUILTIN(F_SpriteMerge);
RESOURCE_BUILTIN(F_SpriteDelete);
RESOURCE_BUILTIN(F_SpriteSetAlphaFromSprite);
RESOURCE_BUILTIN(F_SpriteSave);
RESOURCE_BUILTIN(F_SpriteSaveStrip);
RESOURCE_BUILTIN(F_SpriteSetOffset);
RESOURCE_BUILTIN(F_SpriteSetBboxMode);
RESOURCE_BUILTIN(F_SpriteSetBbox);
RESOURCE_BUILTIN(F_SpriteGetSpeed);
RESOURCE_BUILTIN(F_SpriteGetSpeedType);
RESOURCE_BUILTIN(F_SpriteSetSpeed);
RESOURCE_BUILTIN(F_SpriteGetTpe);
// Serves two rows: sprite_set_cache_size with 2 arguments and sprite_set_cache_size_ext with 3. A
// third argument exists only for the second name, so args[2] may be read only when argc covers it.
RESOURCE_BUILTIN(F_SpriteSetCacheSize);
// Sprite masks and nine-slice settings.
RESOURCE_BUILTIN(F_SpriteCollisionMask);
// The frustum test of the game table: true unless the sphere (x, y, z,
// radius) lies wholly outside one of the view's six planes.
RESOURCE_BUILTIN(F_SphereIsVisible);
// Takes no arguments, so it is not tied to a sprite; F_SpriteSetNineSlice is the one registered
// with 2.
RESOURCE_BUILTIN(F_SpriteNineSliceCreate);
RESOURCE_BUILTIN(F_SpriteGetNineSlice);
RESOURCE_BUILTIN(F_SpriteSetNineSlice);
// Fonts.
RESOURCE_BUILTIN(F_FontAdd);
RESOURCE_BUILTIN(F_FontAddSprite);
RESOURCE_BUILTIN(F_FontAddSpriteExt);
// The two replace forms are registered with 5 arguments, one more than the 4 of the add forms
// above.
RESOURCE_BUILTIN(F_FontReplaceSprite);
RESOURCE_BUILTIN(F_FontReplaceSpriteExt);
RESOURCE_BUILTIN(F_FontDelete);
RESOURCE_BUILTIN(F_FontExists);
RESOURCE_BUILTIN(F_FontGetName);
RESOURCE_BUILTIN(F_FontGetFontname);
RESOURCE_BUILTIN(F_FontGetSize);
RESOURCE_BUILTIN(F_FontGetBold);
RESOURCE_BUILTIN(F_FontGetItalic);
RESOURCE_BUILTIN(F_FontGetFirst);
RESOURCE_BUILTIN(F_FontGetLast);
RESOURCE_BUILTIN(F_FontAddEnableAA);
// Registered without arguments, and its setter with just 1, so the setting is not read or changed
// for a particular font.
RESOURCE_BUILTIN(F_FontAddGetEnableAA);
// Its row stands among the sprite rows of the table, right after sprite_get_tpe. Moving it to the
// other font rows would change the fixed order.
RESOURCE_BUILTIN(F_FontSetCacheSize);
// Object definitions.
RESOURCE_BUILTIN(F_ObjectExists);
RESOURCE_BUILTIN(F_ObjectGetName);
RESOURCE_BUILTIN(F_ObjectGetSprite);
RESOURCE_BUILTIN(F_ObjectGetMask);
RESOURCE_BUILTIN(F_ObjectGetParent);
RESOURCE_BUILTIN(F_ObjectGetSolid);
RESOURCE_BUILTIN(F_ObjectGetVisible);
RESOURCE_BUILTIN(F_ObjectGetPersistent);
RESOURCE_BUILTIN(F_ObjectGetPhysics);
RESOURCE_BUILTIN(F_ObjectIsAncestor);
// Sprite, mask, solid, visible and persistent can be set as well as read; parent and physics have
// only getters in this group.
RESOURCE_BUILTIN(F_ObjectSetSprite);
RESOURCE_BUILTIN(F_ObjectSetMask);
RESOURCE_BUILTIN(F_ObjectSetSolid);
RESOURCE_BUILTIN(F_ObjectSetVisible);
RESOURCE_BUILTIN(F_ObjectSetPersistent);
// Paths.
RESOURCE_BUILTIN(F_PathAdd);
RESOURCE_BUILTIN(F_PathExists);
RESOURCE_BUILTIN(F_PathGetName);
RESOURCE_BUILTIN(F_PathGetLength);
RESOURCE_BUILTIN(F_PathGetKind);
RESOURCE_BUILTIN(F_PathGetClosed);
RESOURCE_BUILTIN(F_PathGetPrecision);
RESOURCE_BUILTIN(F_PathGetNumber);
RESOURCE_BUILTIN(F_PathGetPointX);
RESOURCE_BUILTIN(F_PathGetPointY);
RESOURCE_BUILTIN(F_PathGetPointSpeed);
RESOURCE_BUILTIN(F_PathGetX);
RESOURCE_BUILTIN(F_PathGetY);
RESOURCE_BUILTIN(F_PathGetSpeed);
RESOURCE_BUILTIN(F_PathSetKind);
RESOURCE_BUILTIN(F_PathSetClosed);
RESOURCE_BUILTIN(F_PathSetPrecision);
RESOURCE_BUILTIN(F_PathAddPoint);
// Inserting and changing a point are registered with 5 arguments, adding one with 4 and deleting
// one with 2.
RESOURCE_BUILTIN(F_PathInsertPoint);
RESOURCE_BUILTIN(F_PathChangePoint);
RESOURCE_BUILTIN(F_PathDeletePoint);
RESOURCE_BUILTIN(F_PathClearPoints);
RESOURCE_BUILTIN(F_PathReverse);
RESOURCE_BUILTIN(F_PathMirror);
RESOURCE_BUILTIN(F_PathFlip);
RESOURCE_BUILTIN(F_PathRotate);
RESOURCE_BUILTIN(F_PathRescale);
RESOURCE_BUILTIN(F_PathShift);
RESOURCE_BUILTIN(F_PathDuplicate);
RESOURCE_BUILTIN(F_PathAssign);
RESOURCE_BUILTIN(F_PathAppend);
RESOURCE_BUILTIN(F_PathDelete);
// Layer effects.
RESOURCE_BUILTIN(F_FxCreate);
RESOURCE_BUILTIN(F_FxGetName);
RESOURCE_BUILTIN(F_FxGetParameterNames);
RESOURCE_BUILTIN(F_FxGetParameter);
RESOURCE_BUILTIN(F_FxGetParameters);
RESOURCE_BUILTIN(F_FxGetSingleLayer);
// Registered with -1 in place of a fixed count, whereas F_FxSetParameters is fixed at 2.
RESOURCE_BUILTIN(F_FxSetParameter);
RESOURCE_BUILTIN(F_FxSetParameters);
RESOURCE_BUILTIN(F_FxSetSingleLayer);
RESOURCE_BUILTIN(F_LayerSetFx);
RESOURCE_BUILTIN(F_LayerGetFx);
RESOURCE_BUILTIN(F_LayerClearFx);
RESOURCE_BUILTIN(F_LayerEnableFx);
RESOURCE_BUILTIN(F_LayerFxIsEnabled);
// Sequences and animation curves.
RESOURCE_BUILTIN(F_SequenceCreate);
// Sequence and curve handlers are grouped by family here, but their rows alternate in the table;
// that order, not this one, is what scripts depend on.
RESOURCE_BUILTIN(F_SequenceDestroy);
RESOURCE_BUILTIN(F_SequenceExists);
RESOURCE_BUILTIN(F_SequenceGet);
RESOURCE_BUILTIN(F_SequenceGetObjects);
RESOURCE_BUILTIN(F_SequenceInstanceOverrideObject);
RESOURCE_BUILTIN(F_SequenceKeyframeNew);
RESOURCE_BUILTIN(F_SequenceKeyframeDataNew);
RESOURCE_BUILTIN(F_SequenceTrackNew);
RESOURCE_BUILTIN(F_AnimCurveCreate);
RESOURCE_BUILTIN(F_AnimCurveDestroy);
RESOURCE_BUILTIN(F_AnimCurveExists);
RESOURCE_BUILTIN(F_AnimCurveGet);
RESOURCE_BUILTIN(F_AnimCurveGetChannel);
RESOURCE_BUILTIN(F_AnimCurveGetChannelIndex);
RESOURCE_BUILTIN(F_AnimCurveChannelEvaluate);
// Like F_AnimCurvePointNew it takes no arguments, while the sequence _new built-ins each take 1.
RESOURCE_BUILTIN(F_AnimCurveChannelNew);
RESOURCE_BUILTIN(F_AnimCurvePointNew);
// Time lines.
RESOURCE_BUILTIN(F_TimeLineAdd);
RESOURCE_BUILTIN(F_TimeLineExists);
RESOURCE_BUILTIN(F_TimeLineGetName);
RESOURCE_BUILTIN(F_TimeLineSize);
RESOURCE_BUILTIN(F_TimeLineMaxMoment);
RESOURCE_BUILTIN(F_TimeLineMomentAddScript);
RESOURCE_BUILTIN(F_TimeLineMomentClear);
RESOURCE_BUILTIN(F_TimeLineClear);
RESOURCE_BUILTIN(F_TimeLineDelete);
// Texture residency and texture groups.
RESOURCE_BUILTIN(F_TextureIsReady);
RESOURCE_BUILTIN(F_TexturePrefetch);
RESOURCE_BUILTIN(F_TextureFlush);
RESOURCE_BUILTIN(F_TextureDebugMessages);
RESOURCE_BUILTIN(F_TextureGroupExists);
RESOURCE_BUILTIN(F_TextureGroupGetNames);
RESOURCE_BUILTIN(F_TextureGroupGetTextures);
RESOURCE_BUILTIN(F_TextureGroupGetSprites);
RESOURCE_BUILTIN(F_TextureGroupGetFonts);
RESOURCE_BUILTIN(F_TextureGroupGetTileSets);
RESOURCE_BUILTIN(F_TextureGroupGetStatus);
// Loading and setting the mode are registered with -1 in place of a fixed argument count;
// unloading takes exactly 1.
RESOURCE_BUILTIN(F_TextureGroupLoad);
RESOURCE_BUILTIN(F_TextureGroupUnload);
RESOURCE_BUILTIN(F_TextureGroupSetMode);
#undef RESOURCE_BUILTIN
