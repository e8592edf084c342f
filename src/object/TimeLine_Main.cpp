/*
 * Keeps the table of time lines and plays them for instances. TimeLine_Load fills the table from
 * the TMLN chunk, TimeLine_Add and TimeLine_Delete change it at run time, and a name list with the
 * same indices runs beside it. Each step Run_TimelineStep works out which moments an instance
 * passed and hands them one by one to TimeLine_PerformMoment, which runs either an event's code or
 * a script. Because that code may delete the very time line it came from, running events are
 * listed in s_running, and indices are looked up again instead of pointers being kept.
 */
#include "object/TimeLine_Main.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/DataSpan.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_Value.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "platform/MemoryManager.h"
#include "platform/RunState.h"
#include "room/Room_Main.h"

namespace {

bool FailTimeLine(int32_t index, const char* what)
{
    // Returns false so that a loader can report the error and leave in one statement.
    Error_FailLoad("Error on load\nTime line %d: %s lies outside the data file\n", index, what);
    return false;
}

// Script 5 is stored as 5 * 2 + 1 = 11, and ScriptOfEntry shifts it back to 5. The odd value is no
// address, so it must be taken out of the owning array before the array deletes anything.
CEvent* ScriptEntry(int32_t script) { return reinterpret_cast<CEvent*>(uintptr_t(uint32_t(script)) * 2 + 1); }

// A name with whether the table owns it (added at run time) or it points
// into the data file.
struct TimeLineName {
    char* text;
    bool owned;
};

cOwningArrayDelete<CTimeLine*>* s_timeLines = nullptr;
// Runs parallel to s_timeLines: whatever lengthens one must lengthen the other, since the same
// index is used in both without a second range check.
std::vector<TimeLineName>* s_names = nullptr;

void FreeNames()
{
    if (s_names == nullptr) return;
    for (TimeLineName& name : *s_names) {
        // Names of loaded time lines lie inside the data file and were not allocated on their own,
        // so freeing one would corrupt the heap.
        if (name.owned) MEM_FREE(name.text);
    }
    delete s_names;
    s_names = nullptr;
}

// The event moments running now, innermost first. A moment's code may clear
// or delete its own time line: the event it runs is then taken out of the
// time line at once but freed only when the code has returned.
struct RunningMoment {
    CEvent* entry;
    bool released;
    RunningMoment* outer;
};

// Head of a list whose nodes live inside the RunningMomentScope objects on the stack. It needs no
// allocation, but scopes must end in the reverse order of their start.
RunningMoment* s_running = nullptr;

// True, with the entry marked to be freed after it returns, while it runs.
bool ReleaseWhenDone(const CEvent* entry)
{
    for (RunningMoment* moment = s_running; moment != nullptr; moment = moment->outer) {
        if (moment->entry != entry) continue;
        moment->released = true;
        return true;
    }
    return false;
}

void FreeMomentCode(CEvent* entry)
{
    // A moment's code belongs to its event.
    delete entry->m_code;
    // Cleared so that the event, which outlives this call, does not keep a pointer to deleted
    // code.
    entry->m_code = nullptr;
}

// Runs an event moment with the entry on the running list, and frees it
// afterwards when its code took it out of its time line.
class RunningMomentScope {
public:
    explicit RunningMomentScope(CEvent* entry) : m_moment{entry, false, s_running} { s_running = &m_moment; }
    // Also runs when the moment's code throws, so the list never points at a dead stack frame and
    // a released entry is still freed.
    ~RunningMomentScope()
    {
        // Unlinked before the entry is freed, so that a search of the list cannot find a deleted
        // event.
        s_running = m_moment.outer;
        if (!m_moment.released) return;
        FreeMomentCode(m_moment.entry);
        delete m_moment.entry;
    }
    RunningMomentScope(const RunningMomentScope&) = delete;
    RunningMomentScope& operator=(const RunningMomentScope&) = delete;

private:
    RunningMoment m_moment;
};

} // namespace

// ---- the time line ------------------------------------------------------------

CTimeLine::~CTimeLine() { Clear(); }

// Prepares entry i for removal by its caller. A script reference or a running event is replaced by
// null, so the owning array has nothing to delete; for another event just the code is freed here,
// and the event object stays in the slot for the array to delete.
void CTimeLine::ForgetScriptEntry(int64_t index)
{
    CEvent*& entry = m_events[index];
    if (entry == nullptr) return;
    if (IsScriptEntry(entry) || ReleaseWhenDone(entry)) {
        entry = nullptr;
        return;
    }
    FreeMomentCode(entry);
}

void CTimeLine::Clear()
{
    // Has to come before the array is cleared, which would otherwise treat odd script references
    // as pointers to delete.
    for (int64_t i = 0; i < m_events.Length(); ++i) ForgetScriptEntry(i);
    m_events.Clear();
    m_times.Truncate(0);
}

// Opens a gap at position by moving later moments up by one. With times 10 and 30, inserting 20 at
// position 1 moves 30 to slot 2 and then writes slot 1. The caller picks a position that keeps the
// times ascending; position equal to the count appends.
void CTimeLine::InsertMoment(int32_t position, int32_t time, CEvent* entry)
{
    const int32_t count = GetMomentCount();
    m_events.SetLength(count + 1);
    m_times.Append(time);
    // Goes from the end downwards, because an ascending copy would overwrite entries before they
    // were moved.
    for (int32_t k = count; k > position; --k) {
        m_events[k] = m_events[k - 1];
        m_times[k] = m_times[k - 1];
    }
    m_events[position] = entry;
    m_times[position] = time;
}

// Expects ForgetScriptEntry to have been called for this position, as ClearMoment does, because
// DeleteElement must not meet a script reference.
void CTimeLine::RemoveMoment(int32_t position)
{
    const int32_t count = m_times.Length();
    for (int32_t k = position; k + 1 < count; ++k) m_times[k] = m_times[k + 1];
    m_times.Truncate(count - 1);
    if (position >= m_events.Length()) return;
    m_events.DeleteElement(position);
    for (int64_t k = position; k + 1 < m_events.Length(); ++k) m_events[k] = m_events[k + 1];
    // After the shift the last two slots hold the same pointer. Clearing the last one before
    // shortening leaves the moved event with a single owner.
    m_events[m_events.Length() - 1] = nullptr;
    m_events.SetLength(m_events.Length() - 1);
}

// A record holds the name offset, then at +4 the moment count and the pairs, 8 bytes each: the
// time, then the code index. Pairs are stored in file order without sorting, so the searches by
// time depend on the file listing them in ascending order.
bool CTimeLine::LoadFromChunk(const CDataSpan& file, uint32_t record, int32_t index)
{
    Clear();
    uint32_t count = 0;
    const uint8_t* pairs = nullptr;
    if (!file.List(record + 4, 8, &count, &pairs)) return FailTimeLine(index, "the moment list");
    // A refused code index leaves its moment without code and the load
    // failed; a bound that fails stops at once.
    bool codeOk = true;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* pair = pairs + 8 * i;
        CCode* code = nullptr;
        const char* outside = nullptr;
        if (!Object_ReadActionCode(file, ReadU32(pair + 4), &code, &outside, "TMLN: time line %d moment %u", index, i)) {
            // A filled-in outside tells a broken bound from a refused code index. Moments read
            // before the failure stay in the time line.
            if (outside != nullptr) return FailTimeLine(index, outside);
            codeOk = false;
        }
        // The owner field of a moment's event is not used.
        InsertMoment(int32_t(i), ReadI32(pair), new CEvent(code, -1));
    }
    return codeOk;
}

int32_t CTimeLine::GetMomentTime(int32_t index) const
{
    return index >= 0 && index < m_times.Length() ? m_times[index] : 0;
}

CEvent* CTimeLine::GetMomentEntry(int32_t index) const
{
    return index >= 0 && index < GetMomentCount() ? m_events[index] : nullptr;
}

int32_t CTimeLine::FindMoment(int32_t time) const
{
    for (int32_t i = 0; i < m_times.Length(); ++i) {
        if (m_times[i] == time) return i;
    }
    return -1;
}

// With times 0, 10 and 20, x = 10 gives 1, x = 10.5 gives 2 and x = 25 gives 3, the count. Callers
// must therefore expect an index one past the last moment.
int32_t CTimeLine::FirstIndexAtOrAfter(double x) const
{
    const int32_t count = m_times.Length();
    for (int32_t i = 0; i < count; ++i) {
        if (x <= double(m_times[i])) return i;
    }
    return count;
}

// With times 0, 10 and 20, x = 10.5 gives 1 and x = -1 gives -1, so the result plus one is the
// insert position for a new time.
int32_t CTimeLine::LastIndexAtOrBefore(double x) const
{
    for (int32_t i = m_times.Length() - 1; i >= 0; --i) {
        if (x >= double(m_times[i])) return i;
    }
    return -1;
}

void CTimeLine::AddScriptMoment(int32_t time, int32_t script)
{
    const int32_t i = LastIndexAtOrBefore(time);
    if (i >= 0 && m_times[i] == time) return;
    InsertMoment(i + 1, time, ScriptEntry(script));
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script)
{
    const int32_t i = FindMoment(time);
    if (i < 0) return;
    // Order matters: this turns a script reference or a running event into null first, so that
    // DeleteElement just disposes of an event that is not in use.
    ForgetScriptEntry(i);
    m_events.DeleteElement(i);
    m_events[i] = ScriptEntry(script);
}

void CTimeLine::ClearMoment(int32_t time)
{
    const int32_t count = GetMomentCount();
    // Without this, clamping the index below would give -1 for an empty time line.
    if (count == 0) return;
    int32_t i = FirstIndexAtOrAfter(time);
    // A time past the last moment yields the count. It is pulled back to the last index, where the
    // comparison of times then rejects it.
    if (i >= count) i = count - 1;
    if (m_times[i] != time) return;
    ForgetScriptEntry(i);
    RemoveMoment(i);
}

// ---- the table ------------------------------------------------------------------

void TimeLine_Init()
{
    // Frees an earlier table first, so a second call does not leak it.
    TimeLine_FreeAll();
    s_timeLines = new cOwningArrayDelete<CTimeLine*>;
    s_names = new std::vector<TimeLineName>;
}

bool TimeLine_Load(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize)
{
    if (s_timeLines == nullptr) TimeLine_Init();
    const uint32_t count = length >= 4 ? ReadU32(chunk) : 0;
    // Dividing the room left avoids overflow from multiplying count. A 12-byte chunk has room for
    // (12 - 4) / 4 = 2 offsets. For a length below 4 the subtraction wraps to a huge value, but
    // count is 0 then and passes.
    if (count > (length - 4) / 4) {
        Error_FailLoad("Error on load\nTMLN: %u time lines do not fit the chunk of %u bytes\n", count, length);
        return false;
    }
    const CDataSpan file(dataFile, fileSize);
    bool ok = true;
    s_timeLines->SetLength(int32_t(count));
    s_names->assign(size_t(count), TimeLineName{nullptr, false});
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(chunk + 4 + 4 * i);
        // The slot stays empty but keeps its number, so the indices of later time lines do not
        // shift.
        if (offset == 0) continue;
        const char* name = nullptr;
        // The 8 bytes cover the name offset and the moment count, the part of the record that
        // LoadFromChunk expects to be checked already.
        if (!file.Holds(offset, 8)) return FailTimeLine(int32_t(i), "the time line record");
        if (!file.Text(file.U32(offset), &name)) return FailTimeLine(int32_t(i), "the name");
        auto* timeLine = new CTimeLine;
        (*s_timeLines)[int32_t(i)] = timeLine;
        (*s_names)[size_t(i)].text = const_cast<char*>(name);
        // The time line is already in the table here, so it stays there when its moments fail to
        // load, and the loop goes on with the next one.
        if (!timeLine->LoadFromChunk(file, offset, int32_t(i))) ok = false;
    }
    return ok;
}

bool TimeLine_Prepare()
{
    for (int32_t index = 0; index < TimeLine_Count(); ++index) {
        const CTimeLine* timeLine = TimeLine_Get(index);
        if (timeLine == nullptr) continue;
        g_EventObject = index;
        for (int32_t m = 0; m < timeLine->GetMomentCount(); ++m) {
            g_EventType = EVENT_TIMELINE_MOMENT;
            g_EventNumber = timeLine->GetMomentTime(m);
        }
    }
    return true;
}

void TimeLine_FreeAll()
{
    // Deleting a time line clears its moments; an event that is running now is left to its
    // RunningMomentScope, which does not need the table.
    delete s_timeLines;
    s_timeLines = nullptr;
    FreeNames();
}

void TimeLine_Release() { TimeLine_FreeAll(); }

CTimeLine* TimeLine_Get(int32_t index)
{
    if (s_timeLines == nullptr || index < 0 || index >= s_timeLines->Length()) return nullptr;
    return (*s_timeLines)[index];
}

bool TimeLine_Exists(int32_t index) { return TimeLine_Get(index) != nullptr; }

int32_t TimeLine_Count() { return s_timeLines != nullptr ? int32_t(s_timeLines->Length()) : 0; }

int32_t TimeLine_CountExisting()
{
    int32_t count = 0;
    for (int32_t i = 0; i < TimeLine_Count(); ++i) count += TimeLine_Exists(i) ? 1 : 0;
    return count;
}

const char* TimeLine_GetName(int32_t index)
{
    if (!TimeLine_Exists(index)) return "<undefined>";
    const char* name = (*s_names)[size_t(index)].text;
    return name != nullptr ? name : "<undefined>";
}

int32_t TimeLine_FindByName(const char* name)
{
    for (int32_t i = 0; i < TimeLine_Count(); ++i) {
        const char* own = (*s_names)[size_t(i)].text;
        // Empty slots have a null name, and strcmp must not be given one.
        if (TimeLine_Exists(i) && own != nullptr && std::strcmp(own, name) == 0) return i;
    }
    return -1;
}

void TimeLine_ListIndices(std::vector<int32_t>& indices)
{
    for (int32_t i = 0; i < TimeLine_Count(); ++i) {
        if (TimeLine_Exists(i)) indices.push_back(i);
    }
}

int32_t TimeLine_Add()
{
    if (s_timeLines == nullptr) TimeLine_Init();
    const int32_t index = TimeLine_Count();
    char name[32];
    // The prefix has 13 characters and an index at most 10 digits, so with the terminator the name
    // needs at most 24 of the 32 bytes.
    std::snprintf(name, sizeof name, "__newtimeline%d", index);
    auto* text = static_cast<char*>(MEM_ALLOC(std::strlen(name) + 1));
    std::memcpy(text, name, std::strlen(name) + 1);
    s_timeLines->SetLength(index + 1);
    (*s_timeLines)[index] = new CTimeLine;
    // Keeps the name list as long as the table; the entry is marked as owned so that its text is
    // freed later.
    s_names->push_back({text, true});
    return index;
}

bool TimeLine_Delete(int32_t index)
{
    if (!TimeLine_Exists(index)) return false;
    s_timeLines->DeleteElement(index);
    TimeLineName& name = (*s_names)[size_t(index)];
    if (name.owned) MEM_FREE(name.text);
    // Resetting the entry keeps FreeNames from freeing the same text again.
    name = {nullptr, false};
    return true;
}

// ---- running ---------------------------------------------------------------------

void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeLineIndex, int32_t moment)
{
    // Checked for each moment, so when one moment starts a room change, the remaining moments of
    // the same step do not run.
    if (g_NewRoom != kNewRoomNone) return;
    const CTimeLine* timeLine = TimeLine_Get(timeLineIndex);
    if (timeLine == nullptr) return;
    CEvent* entry = timeLine->GetMomentEntry(moment);
    if (entry == nullptr) return;
    // Restores the previous event on every way out. Moments run without going through
    // PerformEvent, so they do not raise g_EventDepth.
    CurrentEventGuard saved;
    g_EventType = EVENT_TIMELINE_MOMENT;
    g_EventObject = timeLineIndex;
    g_EventNumber = timeLine->GetMomentTime(moment);
    if (!CTimeLine::IsScriptEntry(entry)) {
        // Must exist before the code starts, or a moment that clears its own time line would have
        // its event and code deleted while they run. The time line itself is not touched after
        // Execute, as it may be gone.
        const RunningMomentScope running(entry);
        entry->Execute(self, other);
        return;
    }
    int32_t script = CTimeLine::ScriptOfEntry(entry);
    // Script 5 becomes 100005, while 100005 is passed on unchanged.
    if (script < 100000) script += 100000;
    RValue result;
    Value_InitUnset(&result);
    Script_PerformByIndex(script, self, other, 0, result, nullptr);
    Value_Free(&result);
}

namespace {

// The time line an instance plays, when it may take part in the pass.
const CTimeLine* PlayedTimeLine(const CInstance* instance, int64_t stamp)
{
    // An instance created after the pass began has a later stamp and waits for the next step.
    if ((instance->m_Instflags & INSTANCE_INACTIVE_MASK) != 0 || instance->m_createPass > stamp) return nullptr;
    if ((instance->m_Instflags & INSTANCE_TIMELINE_RUNNING) == 0 || instance->pPath == nullptr) return nullptr;
    const CTimeLine* timeLine = TimeLine_Get(instance->pPath->i_timelineindex);
    return timeLine != nullptr && timeLine->GetMomentCount() > 0 ? timeLine : nullptr;
}

// Runs the moments passed over between the position and position + speed:
// ascending forwards, descending backwards (the lower bound not included).
void RunPassedMoments(CInstance* instance, const CTimeLine* timeLine, float position, float speed)
{
    const int32_t index = instance->pPath->i_timelineindex;
    const float next = position + speed;
    if (speed < 0) {
        const int32_t last = timeLine->LastIndexAtOrBefore(position);
        const int32_t stop = timeLine->FirstIndexAtOrAfter(next);
        for (int32_t m = last; m > stop; --m) TimeLine_PerformMoment(instance, instance, index, m);
        return;
    }
    // Standing still, a position a script moved forward still runs the
    // moments passed over since the last step.
    const double from = speed == 0 ? double(instance->pPath->i_timelineprevposition) : double(position);
    // Forwards the range includes the start and excludes the end. With a moment at 10, going from
    // 9 to 10 does not run it, and going from 10 to 11 does, so consecutive steps run it once.
    const int32_t first = timeLine->FirstIndexAtOrAfter(from);
    const int32_t stop = timeLine->FirstIndexAtOrAfter(next);
    // Both bounds are fixed before the first moment runs, and timeLine is not read again. Each
    // call looks the index up anew and ignores a moment that has disappeared meanwhile.
    for (int32_t m = first; m < stop; ++m) TimeLine_PerformMoment(instance, instance, index, m);
}

void AdvanceTimeLine(CInstance* instance, const CTimeLine* timeLine)
{
    SInstancePathTimeline* state = instance->pPath;
    const float position = state->i_timelineposition;
    // Position and speed are copied before any moment runs, so a speed changed by a moment takes
    // effect in the next step.
    const float speed = state->i_timelinespeed;
    RunPassedMoments(instance, timeLine, position, speed);
    // A moment that moved the position keeps the speed from being added.
    if (state->i_timelineposition == position) state->i_timelineposition = position + speed;
    // Stores the position from before the step. RunPassedMoments starts there when the speed is 0:
    // if a script moves a still instance from 5 to 12, a moment at 10 runs.
    state->i_timelineprevposition = position;
    if ((instance->m_Instflags & INSTANCE_TIMELINE_LOOP) == 0) return;
    // The moments may have deleted the time line or its moments.
    const CTimeLine* now = TimeLine_Get(state->i_timelineindex);
    if (now == nullptr || now->GetMomentCount() == 0) return;
    const float lastTime = float(now->GetMomentTime(now->GetMomentCount() - 1));
    // The comparison is strict because a moment at the last time runs in the step that leaves it.
    // With last time 20 and speed 1, position 20 is kept, the next step runs that moment, reaches
    // 21 and wraps to 0.
    if (speed >= 0 && state->i_timelineposition > lastTime) state->i_timelineposition = 0;
    if (speed < 0 && state->i_timelineposition < 0) state->i_timelineposition = lastTime;
}

} // namespace

void Run_TimelineStep()
{
    if (g_RunRoom == nullptr) return;
    const int64_t stamp = ObjectLists_BeginPass();
    for (CInstance* instance = g_RunRoom->m_Active.m_first; instance != nullptr;) {
        // Read before the moments run, since their code may take the instance out of the list.
        CInstance* next = instance->m_roomNext;
        if (const CTimeLine* timeLine = PlayedTimeLine(instance, stamp)) AdvanceTimeLine(instance, timeLine);
        instance = next;
    }
}
