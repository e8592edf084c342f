// The time-source built-ins, call-later, and the id registry through which
// scripts address time sources.
//
// Invariants:
//   - the registry maps id -> source for root 0, root 1 and every source
//     made by time_source_create; root 2 and call-later sources are never in
//     it; ids 0 and 1 stay in it from TimeSource_InitRoots to
//     TimeSource_ShutdownRoots;
//   - a source leaves the registry when it is destroyed through it, at once,
//     even when its deletion waits for its callback to return;
//   - unknown ids and forbidden changes of the roots only log a console line
//     and change nothing; invalid configurations raise runtime errors.
// A script handle is a reference value of type "time_source" whose index is
// the id; a failed creation answers index 0xFFFFFFFF.
#pragma once

#include <cstdint>
#include <vector>

#include "code/Code_Value.h"

class CTimeSource;

inline constexpr int32_t REFTYPE_TIME_SOURCE = 0x8000005;

// Makes the three roots and the registry when they do not exist.
void TimeSource_InitRoots();
// Deletes the roots with every source, and the registry.
void TimeSource_ShutdownRoots();
// The game restart: every call-later source goes.
void TimeSource_ClearCallLater();

CTimeSource* TimeSource_Find(int32_t id);
// The sources scripts made: children of root 2 plus registry entries minus 2.
int32_t TimeSource_Count();
// arguments: an array value or null. The new id, or -1.
int32_t TimeSource_Create(int32_t parentId, double period, int32_t units, const RValue* callback, const RValue* arguments,
                          int64_t repetitions, int32_t expiry);
int32_t TimeSource_CallLater(double period, int32_t units, const RValue* callback, bool loop);
void TimeSource_CancelCallLater(int32_t id);
// Removes the ids of the source's subtree, children first; 0 and 1 stay.
void TimeSource_UnregisterTree(int32_t id);

void TimeSource_Destroy(int32_t id);
void TimeSource_DestroyTree(int32_t id);
void TimeSource_Start(int32_t id);
void TimeSource_Stop(int32_t id);
void TimeSource_Pause(int32_t id);
void TimeSource_Resume(int32_t id);
void TimeSource_Reset(int32_t id);
void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback, const RValue* arguments, int64_t repetitions,
                            int32_t expiry);

// Readers: -1 for an unknown id and where the source has no such property.
double TimeSource_GetPeriod(int32_t id);
double TimeSource_GetTimeRemaining(int32_t id);
double TimeSource_GetUnits(int32_t id);
double TimeSource_GetRepsCompleted(int32_t id);
double TimeSource_GetRepsRemaining(int32_t id);
double TimeSource_GetState(int32_t id);
// The parent's id for a configurable source, -1 for a root.
double TimeSource_GetParent(int32_t id);
// The children's ids in creation order; false for an unknown id.
bool TimeSource_GetChildren(int32_t id, std::vector<int32_t>* ids);
bool TimeSource_Exists(int32_t id);

// Both 60 / x for x > 0, else +infinity.
double Time_BpmToSeconds(double x);
double Time_SecondsToBpm(double x);

// Registers the built-ins of this family.
void Function_Time_Init();
