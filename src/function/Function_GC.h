// The collector built-ins: gc_collect, gc_enable, gc_is_enabled,
// gc_target_frame_time, gc_get_target_frame_time, gc_get_stats (registered
// by Misc_InitFunctions).
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

// These handlers share one signature so that they can be registered alike. Getters answer through
// result; the two setters and the collect request leave it untouched.
void F_GCCollect(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GCEnable(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GCIsEnabled(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GCTargetFrameTime(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GCGetTargetFrameTime(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The result's previous value is released before the new struct is put in it.
void F_GCGetStats(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

