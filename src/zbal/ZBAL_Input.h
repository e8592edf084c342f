// Recording from an input device, always as 16000 Hz mono 16-bit: the
// devices by index, the handles of the ones capturing, their data.
//
// Handles are small integers from 0; a stopped input's handle is handed out
// again first, oldest first. Device indices keep their meaning while the
// system's list only changes its order.
#pragma once

#include <cstdint>

#include "zbal/ZBAL_Platform.h"

ZBAL_Result ZBAL_InputGetCount(int32_t* count);
ZBAL_Result ZBAL_InputGetInfo(int32_t device, const char** name);
ZBAL_Result ZBAL_InputStart(int32_t device, int32_t* handle);
ZBAL_Result ZBAL_InputStop(int32_t handle);
ZBAL_Result ZBAL_InputGetNumActive(int32_t* count);
// The handles of the capturing inputs, in handle order; `handles` holds
// ZBAL_InputGetNumActive of them. Freed handles waiting to be handed out
// again are not among them, so a caller never polls a stopped input.
ZBAL_Result ZBAL_InputGetActiveHandles(int32_t* handles);
ZBAL_Result ZBAL_InputGetDataSize(int32_t handle, int32_t* bytes);
ZBAL_Result ZBAL_InputGetData(int32_t handle, void* destination, int32_t bytes);
// The layer's end: every capturing input stops; the handles start again at 0.
void ZBAL_InputShutdown();
