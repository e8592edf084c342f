// Time sources: timers that call a script function after a period, in real
// seconds or in frames, once or repeatedly, arranged in trees under three
// built-in roots.
//
// Invariants:
//   - a source owns its children (deleting it deletes its subtree); the
//     roots are owned by the runtime (TimeSource_InitRoots);
//   - every time step a parent receives reaches each child exactly once per
//     step tick, whatever the parent's state, so a frame source counts one
//     frame per tick in which it is active;
//   - a source whose callback is running is never deleted: it is marked and
//     its parent deletes it at the end of its walk (FireDue), so a callback
//     may destroy its own source or subtree;
//   - ids come from one process-wide counter and are never reused.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "code/ObjectBase.h"

class CStatefulTimeSource;
class CConfigurableTimeSource;
class CSelfDestructingTimeSource;

enum : int32_t {
    TIMESOURCE_KIND_ROOT = 0,
    TIMESOURCE_KIND_STATEFUL_ROOT = 1,
    TIMESOURCE_KIND_CONFIGURABLE = 2,
    TIMESOURCE_KIND_SELF_DESTRUCTING = 3,
};

enum : int32_t {
    TIMESOURCE_STATE_INITIAL = 0,
    TIMESOURCE_STATE_ACTIVE = 1,
    TIMESOURCE_STATE_PAUSED = 2,
    TIMESOURCE_STATE_STOPPED = 3,
};

enum : int32_t {
    TIMESOURCE_UNITS_SECONDS = 0,
    TIMESOURCE_UNITS_FRAMES = 1,
};

enum : int32_t {
    TIMESOURCE_EXPIRY_NEAREST = 0,
    TIMESOURCE_EXPIRY_AFTER = 1,
};

// Ids of the three roots.
inline constexpr int32_t TIMESOURCE_ROOT_GAME = 0;     // real time, by the frame loop
inline constexpr int32_t TIMESOURCE_ROOT_GLOBAL = 1;   // the step's delta time
inline constexpr int32_t TIMESOURCE_ROOT_CALLLATER = 2; // real time; call-later sources

// The next id a source takes.
extern int32_t g_TimeSourceNextId;

class CTimeSource {
public:
    // A root with its fixed id; the id counter becomes id + 1.
    CTimeSource(int32_t id, int32_t kind);
    virtual ~CTimeSource();
    CTimeSource(const CTimeSource&) = delete;
    CTimeSource& operator=(const CTimeSource&) = delete;

    // The source itself: deletes all its children; otherwise deletes that child.
    virtual void RemoveChild(CTimeSource* child);
    virtual CTimeSource* GetParent();
    virtual void Advance(int64_t delta);
    virtual CTimeSource* FindFiring();
    virtual void MarkForDestruction(bool recursive);

    virtual CStatefulTimeSource* AsStateful() { return nullptr; }
    virtual CConfigurableTimeSource* AsConfigurable() { return nullptr; }

    // arguments: an array value, or null for none. Null, adding nothing,
    // when the configuration was refused.
    CConfigurableTimeSource* AddConfigurableChild(double period, int32_t units, const RValue* callback, const RValue* arguments,
                                                  int64_t repetitions, int32_t expiry);
    CSelfDestructingTimeSource* AddSelfDestructingChild(double period, int32_t units, const RValue* callback, bool loop);

    void PropagateDelta();
    void FireDue();
    CTimeSource* FindById(int32_t id);
    void DeleteChild(CTimeSource* child);
    bool HasChild(const CTimeSource* child) const;

    // Each visits the source and then every descendant, depth first.
    void PauseTree();
    void ResumeTree();
    void StopTree();
    void SetStateTree(int32_t state);
    // SetStateTree on every child, not on the source itself.
    void SetChildrenState(int32_t state);

    int32_t GetKind() const { return m_kind; }
    int32_t GetId() const { return m_id; }
    int32_t ChildCount() const { return int32_t(m_children.size()); }
    const std::vector<CTimeSource*>& GetChildren() const { return m_children; }
    int64_t GetPendingDelta() const { return m_pendingDelta; }
    bool IsFiring();
    // Configurable sources only (-1 otherwise): seconds or frames.
    double GetPeriod();
    double GetTimeRemaining();
    int32_t GetUnits();
    int64_t GetRepsCompleted();
    int64_t GetRepsRemaining();
    // Stateful sources only (-1 otherwise).
    int32_t GetState();
    // The parent of a configurable source; null for a root.
    CTimeSource* GetParentSource();

protected:
    // A configurable source: takes the next id from the counter.
    explicit CTimeSource(int32_t kind);

    // Visits this source and every descendant, depth first.
    template <typename Visit> void VisitTree(Visit visit);
    // Appends a configured child; deletes a refused one and answers null.
    template <typename Source> Source* AdoptChild(Source* child);

    int64_t m_pendingDelta = 0; // microseconds received and not yet passed on
    std::vector<CTimeSource*> m_children;
    int32_t m_kind;
    int32_t m_id;
};

class CStatefulTimeSource : public CTimeSource {
public:
    CStatefulTimeSource(int32_t id, int32_t kind);
    CStatefulTimeSource* AsStateful() override { return this; }
    virtual void Start();

    int32_t m_state = TIMESOURCE_STATE_ACTIVE;

protected:
    explicit CStatefulTimeSource(int32_t kind) : CTimeSource(kind) {}
};

class TSCallback_GCProxy;

class CConfigurableTimeSource : public CStatefulTimeSource {
public:
    CConfigurableTimeSource(CTimeSource* parent, double period, int32_t units, const RValue* callback, const RValue* arguments,
                            int64_t repetitions, int32_t expiry);
    ~CConfigurableTimeSource() override;

    void RemoveChild(CTimeSource* child) override;
    CTimeSource* GetParent() override { return m_parent; }
    void Advance(int64_t delta) override;
    CTimeSource* FindFiring() override;
    void MarkForDestruction(bool recursive) override;
    CConfigurableTimeSource* AsConfigurable() override { return this; }
    void Start() override;

    // Validates and sets everything. A refused configuration raises its
    // runtime error and, where the reporter returns, leaves the source as it
    // was and answers false.
    bool Configure(double period, int32_t units, const RValue* callback, const RValue* arguments, int64_t repetitions, int32_t expiry);
    void SetCallback(const RValue* callback);
    void Reset();
    // Whether this source fires in the current step.
    bool IsDue() const;
    void Fire();

    int64_t m_elapsed = 0; // microseconds or frames; negative after an early firing
    int64_t m_period = 1;
    bool m_markedForDestruction = false;
    CTimeSource* m_parent;
    TSCallback_GCProxy* m_callbackKeeper = nullptr;
    RValue m_callback;
    GCArrayThing* m_argumentHolder = nullptr;
    RValue** m_argumentPointers = nullptr;
    int32_t m_argumentCount = 0;
    int32_t m_units = TIMESOURCE_UNITS_SECONDS;
    int64_t m_repetitions = 0;
    int64_t m_repsRemaining = 0;
    int64_t m_repsCompleted = 0;
    int32_t m_expiry = TIMESOURCE_EXPIRY_AFTER;
    bool m_firing = false;
    bool m_configured = false; // the construction's configuration was accepted
    int64_t m_lastDelta = 0; // kept until the next advance, for the nearest-frame test

private:
    void ReleaseArguments();
    void SetArguments(const RValue* arguments);
    void StoreArguments(GCArrayThing* holder, RValue** pointers, int32_t count);

    // Sets the firing flag for the callback's run; clears it and releases
    // the arguments retired meanwhile however the callback is left.
    class FiringScope {
    public:
        explicit FiringScope(CConfigurableTimeSource* source);
        ~FiringScope();
        FiringScope(const FiringScope&) = delete;
        FiringScope& operator=(const FiringScope&) = delete;

    private:
        CConfigurableTimeSource* m_source;
    };

    // Arguments replaced while the callback runs stay alive until it returns.
    GCArrayThing* m_retiredHolder = nullptr;
    RValue** m_retiredPointers = nullptr;
};

// Made by call_later: counts at once and deletes itself after its last firing.
class CSelfDestructingTimeSource : public CConfigurableTimeSource {
public:
    CSelfDestructingTimeSource(CTimeSource* parent, double period, int32_t units, const RValue* callback, bool loop);
};

// Keeps a source's callback object alive while the source lives.
class TSCallback_GCProxy : public ZBObjectBase {
public:
    explicit TSCallback_GCProxy(ZBObjectBase* target);
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCReleaseBatch* batch) override;

    ZBObjectBase* m_target;
};

// The roots, null before TimeSource_InitRoots and after TimeSource_ShutdownRoots.
extern CTimeSource* g_TimeSourceRoots[3];

// The step's pass: roots 0 and 2 pass on the real time the frame loop gave
// them, root 1 receives the step's delta (microseconds) and passes it on;
// then every due source fires, under root 0, root 2, then root 1.
void Run_TimeSourceTick(int64_t stepDeltaMicroseconds);
// The frame loop's call at the start of each frame: roots 0 and 2 advance by
// the clock (Timing_GetTime) difference since the previous frame's start.
void Run_TimeSourceFrameStart();
// Restarts the frame clock of Run_TimeSourceFrameStart (start of play).
void Run_TimeSourceResetFrameClock();
