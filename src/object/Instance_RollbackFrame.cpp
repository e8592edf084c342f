/*
 * Keeps three process-wide values, each read and overwritten as is through its own pair of
 * functions.
 */
#include "object/Instance_RollbackFrame.h"

namespace {
uint64_t s_rollbackFrame = 0;
// Signed, so -1 can sit below frame 0; compared directly with the unsigned s_rollbackFrame, -1
// would convert to the largest uint64_t.
int64_t s_confirmedFrame = -1;
bool s_deferManagedDestroy = false;
} // namespace

uint64_t Run_GetRollbackFrame() { return s_rollbackFrame; }

void Run_SetRollbackFrame(uint64_t frame) { s_rollbackFrame = frame; }

int64_t Run_GetConfirmedFrame() { return s_confirmedFrame; }

void Run_SetConfirmedFrame(int64_t frame) { s_confirmedFrame = frame; }

bool Run_GetDeferManagedDestroy() { return s_deferManagedDestroy; }

void Run_SetDeferManagedDestroy(bool on) { s_deferManagedDestroy = on; }
