#include "object/Instance_RollbackFrame.h"

namespace {
uint64_t s_rollbackFrame = 0;
}

uint64_t Run_GetRollbackFrame() { return s_rollbackFrame; }

void Run_SetRollbackFrame(uint64_t frame) { s_rollbackFrame = frame; }
