// The rollback frame numbers the frame driver publishes: the current frame
// is stamped on queued destructions of managed instances, and a state load
// keeps the instances queued at or before it. They live with the instances,
// below the program, because the state reader reads them too.
#pragma once

#include <cstdint>

uint64_t Run_GetRollbackFrame();
void Run_SetRollbackFrame(uint64_t frame);
