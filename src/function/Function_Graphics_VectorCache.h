// The vector sprite cache built-ins of the graphics table: its limit,
// pruning settings and statistics.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

// Declares handlers that share the one signature of script built-ins, with the answer written to
// result and the arguments read from args. The three setters leave result untouched and the six
// getters ignore args. A prune age reads back as it was set, while a prune fraction reads back
// clamped to 0 to 1.
class CInstance;

void F_VectorSpriteCacheLimit(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VectorSpriteCachePruneFraction(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VectorSpriteCachePruneAge(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VectorSpriteCacheGetLimit(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VectorSpriteCacheGetPruneFraction(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VectorSpriteCacheGetPruneAge(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VectorSpriteCacheGetUsed(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VectorSpriteCacheGetMaxUsed(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VectorSpriteCacheGetOldestEntryAge(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
