/*
 * Runs script callbacks after a period of seconds or frames, from trees of timers below three root
 * sources. Time moves in two phases: a root gathers deltas through Advance, PropagateDelta hands
 * the sum down its tree, and FireDue then calls what has expired. The game and call-later roots
 * gather time at frame starts, while the global root takes the step's own delta. A parent owns its
 * children and deletes them with itself. Callbacks may change the tree and the firing source, so
 * list copies, destruction marks and retired arguments keep what is still in use alive.
 */
#include "run/TimeSource.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"

// Shared by all the trees, so an id is looked up without knowing its root's kind. Constructing a
// source with an explicit id moves the counter to just after that id.
int32_t g_TimeSourceNextId = 0;
CTimeSource* g_TimeSourceRoots[3] = {nullptr, nullptr, nullptr};

namespace {

constexpr double kMinSecondsPeriod = 1e-6;
constexpr double kMicrosecondsPerSecond = 1000000.0;
// Periods beyond int64 are stored as the largest double below 2^63.
constexpr double kLargestPeriod = 9.223372036854775e18;
constexpr int64_t kLargestPeriodStored = 0x7FFFFFFFFFFFFC00;
constexpr int32_t kWholeArray = 0x7FFFFFFF;

// Negative while there is no earlier frame to measure from; the next frame start then counts a
// delta of zero.
int64_t g_FrameClockPrevious = -1;

int64_t PeriodToStored(double period)
{
    // Casting a double of 2^63 or more to int64 is undefined, so such periods, infinity included,
    // are answered before the cast.
    if (period > kLargestPeriod) return kLargestPeriodStored;
    return int64_t(period);
}

// Validates the period, printing the clipping warnings, and answers it in
// the unit's storage form. NaN clips to the minimum like a period too low.
int64_t Period_Convert(double period, int32_t units)
{
    if (units == TIMESOURCE_UNITS_SECONDS) {
        if (period < kMinSecondsPeriod)
            g_OutputConsole.Output("Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
        // Written as a negated comparison because NaN fails every ordering test: it passes the
        // warning above silently and is still clipped here.
        if (!(period >= kMinSecondsPeriod)) period = kMinSecondsPeriod;
        // Seconds are stored as whole microseconds: 0.5 becomes 500000.
        return PeriodToStored(period * kMicrosecondsPerSecond);
    }
    if (period < 1.0) g_OutputConsole.Output("Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
    // The finite test keeps NaN, which differs from its own truncation, out of this warning. A
    // period of 2.7 frames warns and is stored as 2.
    if (std::isfinite(period) && period != std::trunc(period))
        g_OutputConsole.Output("Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
    if (!(period >= 1.0)) period = 1.0;
    return PeriodToStored(period);
}

// No arguments at all is valid, and so is an empty array; an array that claims a length but has no
// items is not.
bool Arguments_AreValid(const RValue* arguments)
{
    if (arguments == nullptr) return true;
    if (Value_Kind(arguments) != VALUE_ARRAY) return false;
    const RefArray* array = arguments->arr;
    return array == nullptr || array->items != nullptr || array->length <= 0;
}

// A value released however the scope is left.
class ScopedValue {
public:
    ScopedValue()
    {
        Value_InitUnset(&value);
        value.flags = 0;
    }
    ~ScopedValue() { Value_Free(&value); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

    RValue value;
};

} // namespace

// ---- CTimeSource -------------------------------------------------------------

CTimeSource::CTimeSource(int32_t id, int32_t kind) : m_kind(kind), m_id(id) { g_TimeSourceNextId = id + 1; }

CTimeSource::CTimeSource(int32_t kind) : m_kind(kind), m_id(g_TimeSourceNextId++) {}

// Deletes the whole subtree but does not touch the parent's list, so the owner must take the
// source off its list first, as DeleteChild does.
CTimeSource::~CTimeSource()
{
    for (CTimeSource* child : m_children) delete child;
}

// Visits a source before its children. The visitor must not add or delete sources, since the child
// lists are being iterated.
template <typename Visit> void CTimeSource::VisitTree(Visit visit)
{
    visit(this);
    for (CTimeSource* child : m_children) child->VisitTree(visit);
}

// Passing the source itself means removing all its children. The list is emptied before the
// deletes, so it holds no dying source meanwhile.
void CTimeSource::RemoveChild(CTimeSource* child)
{
    if (child != this) {
        DeleteChild(child);
        return;
    }
    std::vector<CTimeSource*> children;
    children.swap(m_children);
    for (CTimeSource* each : children) delete each;
}

CTimeSource* CTimeSource::GetParent() { return this; }

// Sums up until PropagateDelta: two frames of 8000 and 9000 microseconds without a step between
// them reach the children as one delta of 17000.
void CTimeSource::Advance(int64_t delta) { m_pendingDelta += delta; }

CTimeSource* CTimeSource::FindFiring()
{
    for (CTimeSource* child : m_children)
        if (CTimeSource* firing = child->FindFiring()) return firing;
    return nullptr;
}

// This class has no mark of its own, so without recursion nothing happens here; the configurable
// override sets the mark and then calls this for the children.
void CTimeSource::MarkForDestruction(bool recursive)
{
    if (!recursive) return;
    for (CTimeSource* child : m_children) child->MarkForDestruction(true);
}

CConfigurableTimeSource* CTimeSource::AddConfigurableChild(double period, int32_t units, const RValue* callback, const RValue* arguments,
                                                           int64_t repetitions, int32_t expiry)
{
    return AdoptChild(new CConfigurableTimeSource(this, period, units, callback, arguments, repetitions, expiry));
}

CSelfDestructingTimeSource* CTimeSource::AddSelfDestructingChild(double period, int32_t units, const RValue* callback, bool loop)
{
    return AdoptChild(new CSelfDestructingTimeSource(this, period, units, callback, loop));
}

// Takes ownership of a new child. One whose Configure refused its settings is deleted before it
// enters the list, and the caller gets null.
template <typename Source> Source* CTimeSource::AdoptChild(Source* child)
{
    if (!child->m_configured) {
        delete child;
        return nullptr;
    }
    m_children.push_back(child);
    return child;
}

void CTimeSource::PropagateDelta()
{
    for (CTimeSource* child : m_children) child->Advance(m_pendingDelta);
    // Cleared once handed down, or the next step would count the same time again.
    m_pendingDelta = 0;
}

void CTimeSource::FireDue()
{
    // Callbacks may add and delete sources of this list: walk a copy, and
    // skip what has left the list meanwhile.
    const std::vector<CTimeSource*> children = m_children;
    for (CTimeSource* child : children) {
        // Compares addresses without reading the child, which an earlier callback may have
        // deleted.
        if (!HasChild(child)) continue;
        CConfigurableTimeSource* source = child->AsConfigurable();
        if (!source->m_markedForDestruction) {
            if (source->IsDue()) source->Fire();
            // The source's own callback runs before those of its children, and a source that is
            // not due still lets its children fire.
            source->FireDue();
        }
        // The mark puts deletion off to this point, because Fire and the lines above still use the
        // source after its callback returned. Its remaining children go with it.
        if (source->m_markedForDestruction) DeleteChild(source);
    }
}

CTimeSource* CTimeSource::FindById(int32_t id)
{
    if (m_id == id) return this;
    for (CTimeSource* child : m_children)
        if (CTimeSource* found = child->FindById(id)) return found;
    return nullptr;
}

// Looks among the direct children only; a deeper descendant or a stranger is left alone.
void CTimeSource::DeleteChild(CTimeSource* child)
{
    auto at = std::find(m_children.begin(), m_children.end(), child);
    if (at == m_children.end()) return;
    m_children.erase(at);
    delete child;
}

bool CTimeSource::HasChild(const CTimeSource* child) const
{
    return std::find(m_children.begin(), m_children.end(), child) != m_children.end();
}

void CTimeSource::PauseTree()
{
    VisitTree([](CTimeSource* each) {
        if (CStatefulTimeSource* s = each->AsStateful(); s != nullptr && s->m_state == TIMESOURCE_STATE_ACTIVE) s->m_state = TIMESOURCE_STATE_PAUSED;
    });
}

// Wakes every paused source of the tree, including one that was paused separately before its
// parent. Stopped and initial ones stay as they are, since PauseTree had not changed them.
void CTimeSource::ResumeTree()
{
    VisitTree([](CTimeSource* each) {
        if (CStatefulTimeSource* s = each->AsStateful(); s != nullptr && s->m_state == TIMESOURCE_STATE_PAUSED) s->m_state = TIMESOURCE_STATE_ACTIVE;
    });
}

void CTimeSource::StopTree()
{
    VisitTree([](CTimeSource* each) {
        CConfigurableTimeSource* s = each->AsConfigurable();
        // A source never started keeps its initial state, and one that ran out of repetitions
        // keeps its full elapsed time, so its remaining time still reads zero. An endless source
        // has -1 repetitions left and does stop.
        if (s == nullptr || s->m_state == TIMESOURCE_STATE_INITIAL || s->m_repsRemaining == 0) return;
        s->m_state = TIMESOURCE_STATE_STOPPED;
        s->m_elapsed = 0;
    });
}

// Overwrites the state of the whole tree whatever it was, without touching elapsed times or
// repetition counts.
void CTimeSource::SetStateTree(int32_t state)
{
    VisitTree([state](CTimeSource* each) {
        if (CStatefulTimeSource* s = each->AsStateful()) s->m_state = state;
    });
}

void CTimeSource::SetChildrenState(int32_t state)
{
    for (CTimeSource* child : m_children) child->SetStateTree(state);
}

bool CTimeSource::IsFiring()
{
    CConfigurableTimeSource* s = AsConfigurable();
    return s != nullptr && s->m_firing;
}

double CTimeSource::GetPeriod()
{
    CConfigurableTimeSource* s = AsConfigurable();
    if (s == nullptr) return -1;
    return s->m_units == TIMESOURCE_UNITS_FRAMES ? double(s->m_period) : double(s->m_period) / kMicrosecondsPerSecond;
}

double CTimeSource::GetTimeRemaining()
{
    CConfigurableTimeSource* s = AsConfigurable();
    if (s == nullptr) return -1;
    // Elapsed time can pass the period before the source fires, hence the floor of zero. After an
    // early firing it is negative, so the answer can exceed the period: 100000 less -5000 gives
    // 105000 microseconds.
    const int64_t remaining = std::max<int64_t>(s->m_period - s->m_elapsed, 0);
    return s->m_units == TIMESOURCE_UNITS_FRAMES ? double(remaining) : double(remaining) / kMicrosecondsPerSecond;
}

int32_t CTimeSource::GetUnits()
{
    CConfigurableTimeSource* s = AsConfigurable();
    return s != nullptr ? s->m_units : -1;
}

int64_t CTimeSource::GetRepsCompleted()
{
    CConfigurableTimeSource* s = AsConfigurable();
    return s != nullptr ? s->m_repsCompleted : -1;
}

// An answer of -1 has two meanings: the source is not configurable, or it repeats forever.
int64_t CTimeSource::GetRepsRemaining()
{
    CConfigurableTimeSource* s = AsConfigurable();
    return s != nullptr ? s->m_repsRemaining : -1;
}

int32_t CTimeSource::GetState()
{
    CStatefulTimeSource* s = AsStateful();
    return s != nullptr ? s->m_state : -1;
}

CTimeSource* CTimeSource::GetParentSource()
{
    CConfigurableTimeSource* s = AsConfigurable();
    return s != nullptr ? s->m_parent : nullptr;
}

// ---- CStatefulTimeSource ---------------------------------------------------------

CStatefulTimeSource::CStatefulTimeSource(int32_t id, int32_t kind) : CTimeSource(id, kind) {}

void CStatefulTimeSource::Start() { SetStateTree(TIMESOURCE_STATE_ACTIVE); }

// ---- CConfigurableTimeSource -------------------------------------------------------

CConfigurableTimeSource::CConfigurableTimeSource(CTimeSource* parent, double period, int32_t units, const RValue* callback,
                                                 const RValue* arguments, int64_t repetitions, int32_t expiry)
    : CStatefulTimeSource(TIMESOURCE_KIND_CONFIGURABLE), m_parent(parent)
{
    m_state = TIMESOURCE_STATE_INITIAL;
    // The callback needs a valid unset value before Configure runs, because SetCallback frees the
    // old value first. It also lets the destructor run after a refused configuration.
    Value_InitUnset(&m_callback);
    m_callback.flags = 0;
    m_configured = Configure(period, units, callback, arguments, repetitions, expiry);
}

CConfigurableTimeSource::~CConfigurableTimeSource()
{
    m_parent = nullptr;
    SetCallback(nullptr);
    ReleaseArguments();
}

// Unlike the base version, passing the source itself does not clear its children: it is not in its
// own list, so nothing happens.
void CConfigurableTimeSource::RemoveChild(CTimeSource* child) { DeleteChild(child); }

void CConfigurableTimeSource::Advance(int64_t delta)
{
    // Recorded even while the source is not active; IsDue uses it to judge whether firing early is
    // nearer than waiting.
    m_lastDelta = delta;
    // Frame-based sources count calls, one for each propagated step, whatever the delta's size.
    if (m_state == TIMESOURCE_STATE_ACTIVE) m_elapsed += m_units == TIMESOURCE_UNITS_SECONDS ? delta : 1;
    // Children receive the delta even when this source is paused or stopped; their own state
    // decides whether they count it.
    for (CTimeSource* child : m_children) child->Advance(delta);
}

CTimeSource* CConfigurableTimeSource::FindFiring() { return m_firing ? this : CTimeSource::FindFiring(); }

void CConfigurableTimeSource::MarkForDestruction(bool recursive)
{
    m_markedForDestruction = true;
    CTimeSource::MarkForDestruction(recursive);
}

// A source with no repetitions left starts over with a full count, though its completed count goes
// on. One with repetitions left continues from its elapsed time, which StopTree had set to zero
// and PauseTree had kept. Descendants only have their state set.
void CConfigurableTimeSource::Start()
{
    if (m_repsRemaining == 0) {
        m_repsRemaining = m_repetitions;
        m_elapsed = 0;
    }
    m_state = TIMESOURCE_STATE_ACTIVE;
    SetChildrenState(TIMESOURCE_STATE_ACTIVE);
}

// Checks everything before it changes a member, so refused settings leave the source as it was,
// although period warnings may already be printed. Accepted settings return it and its descendants
// to the initial state, to wait for Start.
bool CConfigurableTimeSource::Configure(double period, int32_t units, const RValue* callback, const RValue* arguments, int64_t repetitions,
                                        int32_t expiry)
{
    if (units != TIMESOURCE_UNITS_SECONDS && units != TIMESOURCE_UNITS_FRAMES) {
        g_OutputConsole.Output("Error: Time source units were invalid and so the period could not be validated.\n");
        RaiseScriptError("Illegal time source unit type: %d", units);
        return false;
    }
    const int64_t stored = Period_Convert(period, units);
    if (callback == nullptr || !Value_IsFunction(callback)) {
        RaiseScriptError("Time source callback must be a method or function");
        return false;
    }
    if (!Arguments_AreValid(arguments)) {
        RaiseScriptError("Time source callback arguments must be an array");
        return false;
    }
    // The value -1 stands for endless repetition; zero and other negative counts are refused.
    if (repetitions == 0 || repetitions < -1) {
        // The count is 64-bit: printed whole, never cut to 32 bits.
        RaiseScriptError("Illegal time source repetition value: %" PRId64, repetitions);
        return false;
    }
    if (expiry != TIMESOURCE_EXPIRY_NEAREST && expiry != TIMESOURCE_EXPIRY_AFTER) {
        RaiseScriptError("Illegal time source expiry type: %d", expiry);
        return false;
    }
    m_period = stored;
    m_units = units;
    m_repetitions = repetitions;
    m_expiry = expiry;
    SetCallback(callback);
    SetArguments(arguments);
    m_state = TIMESOURCE_STATE_INITIAL;
    SetChildrenState(TIMESOURCE_STATE_INITIAL);
    m_elapsed = 0;
    m_repsCompleted = 0;
    m_repsRemaining = repetitions;
    return true;
}

// Releases the old callback first, so the argument must not be the source's own m_callback. Null
// or an unset value leaves the source without a callback.
void CConfigurableTimeSource::SetCallback(const RValue* callback)
{
    if (m_callbackKeeper != nullptr) {
        GC_ReleaseObject(m_callbackKeeper);
        m_callbackKeeper = nullptr;
    }
    Value_Free(&m_callback);
    Value_InitUnset(&m_callback);
    if (callback == nullptr || Value_Kind(callback) == VALUE_UNSET) return;
    if (Value_Kind(callback) == VALUE_OBJECT) {
        // The proxy is registered as a collector root, and its Mark pushes the callback's object,
        // which stays reachable until the keeper is released. Other kinds of function value are
        // copied without a keeper.
        m_callbackKeeper = new TSCallback_GCProxy(callback->obj);
        GC_WriteBarrier(m_callbackKeeper, callback->obj);
        GC_AddToRootContainer(m_callbackKeeper);
        Value_InitObject(&m_callback, callback->obj);
        return;
    }
    Value_CopyConstruct(&m_callback, callback);
}

void CConfigurableTimeSource::ReleaseArguments()
{
    MEM_FREE(m_argumentPointers);
    if (m_argumentHolder != nullptr) GC_ReleaseObject(m_argumentHolder);
    StoreArguments(nullptr, nullptr, 0);
}

// Overwrites the fields without releasing anything, so the old holder and pointers must already be
// released or moved to the retired fields.
void CConfigurableTimeSource::StoreArguments(GCArrayThing* holder, RValue** pointers, int32_t count)
{
    m_argumentHolder = holder;
    m_argumentPointers = pointers;
    m_argumentCount = count;
}

void CConfigurableTimeSource::SetArguments(const RValue* arguments)
{
    if (m_firing) {
        // The running callback still reads the old arguments.
        m_retiredHolder = m_argumentHolder;
        // The destructor of FiringScope releases the retired pair once the call has ended.
        m_retiredPointers = m_argumentPointers;
        StoreArguments(nullptr, nullptr, 0);
    } else {
        ReleaseArguments();
    }
    if (arguments == nullptr || arguments->arr == nullptr) return;
    // The source works on its own copy, so later writes to the script's array do not replace
    // elements of the argument list.
    RefArray* copy = Array_CopyRange(arguments->arr, g_ArrayOwner, 0, kWholeArray);
    GC_AddToRootContainer(copy->holder);
    // At least one slot is requested, so an empty array does not ask for zero bytes. The pointers
    // lead into the copy's items, which is why its holder is made a root for as long as they are
    // in use.
    auto** pointers = static_cast<RValue**>(MEM_ALLOC(sizeof(RValue*) * size_t(std::max(copy->length, 1))));
    for (int32_t i = 0; i < copy->length; ++i) pointers[i] = &copy->items[i];
    StoreArguments(copy->holder, pointers, copy->length);
}

// Returns to the state after Configure but keeps the period, callback and arguments. The
// children's counters are not reset, only their states.
void CConfigurableTimeSource::Reset()
{
    m_state = TIMESOURCE_STATE_INITIAL;
    SetChildrenState(TIMESOURCE_STATE_INITIAL);
    m_repsRemaining = m_repetitions;
    m_elapsed = 0;
    m_repsCompleted = 0;
}

bool CConfigurableTimeSource::IsDue() const
{
    if (m_state != TIMESOURCE_STATE_ACTIVE) return false;
    if (m_elapsed >= m_period) return true;
    if (m_expiry != TIMESOURCE_EXPIRY_NEAREST || m_units != TIMESOURCE_UNITS_SECONDS) return false;
    // Fires early when the expiry lies less than half of the last step ahead.
    const int64_t remaining = m_period - m_elapsed;
    // With a period of 100000 and a last step of 16000, an elapsed 95000 leaves 5000 against an
    // expected overshoot of 11000 and fires now. An elapsed 90000 leaves 10000 against 6000 and
    // waits for the next step.
    return remaining <= m_lastDelta && remaining < m_elapsed + m_lastDelta - m_period;
}

// Settles the counters and the state before the call, so a callback that reconfigures, stops or
// restarts this source is not overwritten afterwards.
void CConfigurableTimeSource::Fire()
{
    ++m_repsCompleted;
    // An endless count of -1 is never lowered and so never reaches zero.
    if (m_repsRemaining > 0) --m_repsRemaining;
    if (m_repsRemaining != 0) {
        // One firing per step: whole further periods are dropped.
        m_elapsed = m_elapsed < m_period ? m_elapsed - m_period : m_elapsed % m_period;
    } else {
        // Makes the remaining time of a finished source read zero, also when it fired early.
        m_elapsed = m_period;
        if (m_kind == TIMESOURCE_KIND_SELF_DESTRUCTING)
            MarkForDestruction(false);
        else
            m_state = TIMESOURCE_STATE_STOPPED;
    }
    // The callback may reconfigure this source: call a copy of it.
    ScopedValue callee;
    Value_CopyConstruct(&callee.value, &m_callback);
    ScopedValue result;
    // Declared last so that it ends first: the firing flag is cleared and retired arguments are
    // released before the callee copy and the result. The source itself must outlive the call,
    // because the scope writes to it on leaving.
    FiringScope firing(this);
    CInstance* global = reinterpret_cast<CInstance*>(g_GlobalObject);
    Method_CallValue(global, global, result.value, m_argumentCount, callee.value, m_argumentPointers);
}

CConfigurableTimeSource::FiringScope::FiringScope(CConfigurableTimeSource* source) : m_source(source) { m_source->m_firing = true; }

CConfigurableTimeSource::FiringScope::~FiringScope()
{
    m_source->m_firing = false;
    MEM_FREE(m_source->m_retiredPointers);
    if (m_source->m_retiredHolder != nullptr) GC_ReleaseObject(m_source->m_retiredHolder);
    m_source->m_retiredHolder = nullptr;
    m_source->m_retiredPointers = nullptr;
}

// ---- CSelfDestructingTimeSource -------------------------------------------------------

CSelfDestructingTimeSource::CSelfDestructingTimeSource(CTimeSource* parent, double period, int32_t units, const RValue* callback, bool loop)
    : CConfigurableTimeSource(parent, period, units, callback, nullptr, loop ? -1 : 1, TIMESOURCE_EXPIRY_AFTER)
{
    // The base constructor set the plain configurable kind. Changing it makes Fire mark the source
    // for destruction after its last repetition instead of stopping it.
    m_kind = TIMESOURCE_KIND_SELF_DESTRUCTING;
    // Configure left the initial state; such a source runs from its creation, without a call to
    // Start.
    m_state = TIMESOURCE_STATE_ACTIVE;
}

// ---- TSCallback_GCProxy -----------------------------------------------------------------

TSCallback_GCProxy::TSCallback_GCProxy(ZBObjectBase* target) : ZBObjectBase(0, int32_t(VALUE_UNSET)), m_target(target)
{
    RegisterAs(OBJECT_KIND_CONTAINER);
}

bool TSCallback_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    // Reached only when the base Mark answers true, so a proxy it turns down does not push its
    // target again.
    if (m_target != nullptr) GC_PushGrey(m_target, false, this);
    return true;
}

void TSCallback_GCProxy::Free(bool keepMap) { Object_FreeAndDelete(this, keepMap); }

void TSCallback_GCProxy::ThreadFree(bool keepMap, GCReleaseBatch* batch) { Object_DeleteAfterMembers(this, keepMap, batch); }

// ---- The step's pass -----------------------------------------------------------------

void Run_TimeSourceTick(int64_t stepDeltaMicroseconds)
{
    CTimeSource* game = g_TimeSourceRoots[TIMESOURCE_ROOT_GAME];
    CTimeSource* global = g_TimeSourceRoots[TIMESOURCE_ROOT_GLOBAL];
    CTimeSource* callLater = g_TimeSourceRoots[TIMESOURCE_ROOT_CALLLATER];
    // All three trees advance before any callback runs, so a callback that inspects or changes a
    // source under another root finds this step's time already counted there.
    if (game != nullptr) game->PropagateDelta();
    if (callLater != nullptr) callLater->PropagateDelta();
    if (global != nullptr) {
        global->Advance(stepDeltaMicroseconds);
        global->PropagateDelta();
    }
    if (game != nullptr) game->FireDue();
    if (callLater != nullptr) callLater->FireDue();
    if (global != nullptr) global->FireDue();
}

// Only gathers time; nothing fires until the next Run_TimeSourceTick. The global root is left out
// because the tick gives it the step's delta.
void Run_TimeSourceFrameStart()
{
    const int64_t now = Timing_GetTime();
    const int64_t delta = g_FrameClockPrevious < 0 ? 0 : now - g_FrameClockPrevious;
    g_FrameClockPrevious = now;
    for (int32_t root : {TIMESOURCE_ROOT_GAME, TIMESOURCE_ROOT_CALLLATER})
        if (g_TimeSourceRoots[root] != nullptr) g_TimeSourceRoots[root]->Advance(delta);
}

// Makes the next frame start count zero, so the time that passed since the last one is not charged
// to the sources.
void Run_TimeSourceResetFrameClock() { g_FrameClockPrevious = -1; }
