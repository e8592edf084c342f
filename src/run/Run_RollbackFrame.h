// The rollback frame numbers the frame driver publishes to the run: the
// current frame is stamped on queued destructions of managed instances.
#pragma once

#include <cstdint>

uint64_t Run_GetRollbackFrame();
void Run_SetRollbackFrame(uint64_t frame);
