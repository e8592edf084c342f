// Time lines: assets that list moments, the step numbers at which code runs
// for an instance playing the time line; the TMLN chunk, the time-line
// table, the moment functions of the time-line built-ins and the step pass.
//
// Invariants:
//   - a time line's moment times ascend strictly, and entry i belongs to
//     time i; an entry is a CEvent pointer (even) or a script reference
//     stored as (script index x 2) + 1 (odd), which is never deleted as a
//     pointer;
//   - table slots are never reused: a deleted time line leaves its slot
//     empty, and a new one always takes a new slot at the end;
//   - names of loaded time lines point into the data file; names of time
//     lines added at run time are owned copies.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cARRAY_STRUCTURE.h"
#include "platform/cArray.h"

class CDataSpan;
class CEvent;
class CInstance;

// The event type of a running moment; the event number is the moment's
// time and the event object the time line's index.
inline constexpr int32_t EVENT_TIMELINE_MOMENT = 100000;

class CTimeLine {
public:
    CTimeLine() = default;
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    // Deletes every event moment; script moments are only dropped.
    void Clear();
    // Replaces the moments by those of the TMLN record at a file offset
    // (the record's name and count were checked); false, with the load error
    // reported, for a moment outside the file or a code index outside the
    // compiled functions.
    bool LoadFromChunk(const CDataSpan& file, uint32_t record, int32_t index);

    int32_t GetMomentCount() const { return int32_t(m_events.Length()); }
    // 0 out of range.
    int32_t GetMomentTime(int32_t index) const;
    // The raw entry (event pointer or script reference); 0 out of range.
    CEvent* GetMomentEntry(int32_t index) const;

    // The moment with exactly that time, or -1.
    int32_t FindMoment(int32_t time) const;
    // 0 without moments; the moment count past the last time; else the
    // first i with x <= time i.
    int32_t FirstIndexAtOrAfter(double x) const;
    // -1 without moments or before the first time; else the last i with
    // x >= time i.
    int32_t LastIndexAtOrBefore(double x) const;

    // A new script moment in time order; nothing when the time has one.
    void AddScriptMoment(int32_t time, int32_t script);
    // The moment at that time runs the script instead.
    void SetMomentScript(int32_t time, int32_t script);
    // Removes the moment at that time; later moments move down by one.
    void ClearMoment(int32_t time);

    static bool IsScriptEntry(const CEvent* entry) { return (reinterpret_cast<uintptr_t>(entry) & 1) != 0; }
    static int32_t ScriptOfEntry(const CEvent* entry) { return int32_t(reinterpret_cast<uintptr_t>(entry) >> 1); }

private:
    // Drops entry i without deleting it when it is a script reference.
    void ForgetScriptEntry(int64_t index);
    void InsertMoment(int32_t position, int32_t time, CEvent* entry);
    void RemoveMoment(int32_t position);

    cOwningArrayDelete<CEvent*> m_events;
    cARRAY_STRUCTURE<int32_t> m_times;
};

// Deletes any existing table and makes empty ones; before the chunk loop.
void TimeLine_Init();
// Reads the TMLN chunk (offsets count from the first byte of the data file
// of fileSize bytes). False, with the load error reported, when a count,
// offset or text lies outside the chunk or the file, or a moment names a
// code index outside the compiled functions.
bool TimeLine_Load(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize);
// Publishes each moment as the current event while checking it; the
// last one stays current. Always true.
bool TimeLine_Prepare();
// Deletes every time line and the names (game end and restart).
void TimeLine_FreeAll();
void TimeLine_Release();

// Null below 0, beyond the table or for an empty slot.
CTimeLine* TimeLine_Get(int32_t index);
bool TimeLine_Exists(int32_t index);
// Slots, empty ones included.
int32_t TimeLine_Count();
int32_t TimeLine_CountExisting();
// "<undefined>" for a missing time line.
const char* TimeLine_GetName(int32_t index);
// The first existing index with exactly that name, or -1.
int32_t TimeLine_FindByName(const char* name);
void TimeLine_ListIndices(std::vector<int32_t>& indices);
// A new empty time line in a new last slot, named "__newtimeline<index>".
int32_t TimeLine_Add();
// False for a missing time line; the slot stays, empty.
bool TimeLine_Delete(int32_t index);

// Runs moment `moment` of the time line for self; nothing while a room
// change is pending, for a missing time line or an empty entry.
void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeLine, int32_t moment);

// The step pass: every running instance of the room's active list moves
// along its time line and runs the moments passed over.
void Run_TimelineStep();
