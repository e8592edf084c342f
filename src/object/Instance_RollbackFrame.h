// The rollback frame numbers the frame driver publishes: the current frame
// is stamped on queued destructions of managed instances, and a state load
// keeps the instances queued at or before it. They live with the instances,
// below the program, because the state reader reads them too.
#pragma once

#include <cstdint>

uint64_t Run_GetRollbackFrame();
void Run_SetRollbackFrame(uint64_t frame);

// The session's confirmed frame (-1 none): no load goes back before it, so a
// queued destruction stamped below it can happen.
int64_t Run_GetConfirmedFrame();
void Run_SetConfirmedFrame(int64_t frame);

// While set, destroying a managed instance only queues it, stamped with the
// current rollback frame, so a load of an earlier frame can bring it back.
bool Run_GetDeferManagedDestroy();
void Run_SetDeferManagedDestroy(bool on);
