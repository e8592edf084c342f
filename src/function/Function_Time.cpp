/*
 * Lets scripts create, control and read timers by integer id, and binds those operations to script
 * names. The built-in handlers unpack script arguments and call the TimeSource_ functions, which
 * look up the id, check the kind of source where it matters and forward to the source object. The
 * lookups share one map and the array of roots, so TimeSource_InitRoots has to run before a source
 * can be created. Call-later sources take another path: they hang under their own root and are
 * found by searching it. The map only points at sources that the tree deletes, so an entry leaves
 * the map before its source goes.
 */
#include "function/Function_Time.h"

#include <limits>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "platform/Console.h"
#include "platform/HashMap.h"
#include "platform/MemoryManager.h"
#include "run/TimeSource.h"

namespace {

using TimeSourceRegistry = CIntMap<CTimeSource*>;

// Null until TimeSource_InitRoots and again after TimeSource_ShutdownRoots. The pointers in it are
// borrowed: removing an entry does not delete the source.
TimeSourceRegistry* g_TimeSourceRegistry = nullptr;

constexpr int32_t kNoId = -1;

// Dereferences the registry without a null check, so it may run only while the registry exists.
void Registry_Add(CTimeSource* source) { g_TimeSourceRegistry->Insert(source->GetId(), source); }

void LogUnknownIndex(int32_t id) { g_OutputConsole.Output("Error: Index %d does not correspond to an existing time source\n", id); }

// The source of a registered id, or null after logging the index message.
CTimeSource* FindOrLog(int32_t id)
{
    CTimeSource* source = TimeSource_Find(id);
    if (source == nullptr) LogUnknownIndex(id);
    return source;
}

// Gates destroying, stopping, resetting and reconfiguring, which the roots refuse.
// Self-destructing sources pass too, which is what lets TimeSource_CancelCallLater accept them.
bool IsConfigurable(const CTimeSource* s)
{
    return s->GetKind() == TIMESOURCE_KIND_CONFIGURABLE || s->GetKind() == TIMESOURCE_KIND_SELF_DESTRUCTING;
}

// Differs from IsConfigurable at both ends: the stateful root (id 1) can be started, paused and
// resumed although it cannot be configured, while self-destructing sources and the plain roots are
// refused.
bool IsStateful(const CTimeSource* s) { return s->GetKind() == TIMESOURCE_KIND_STATEFUL_ROOT || s->GetKind() == TIMESOURCE_KIND_CONFIGURABLE; }

void UnregisterSubtree(CTimeSource* source)
{
    // The recursion reads the child lists, so it has to finish before any source of the subtree is
    // deleted.
    for (CTimeSource* child : source->GetChildren()) UnregisterSubtree(child);
    const int32_t id = source->GetId();
    // The ids of the game and global roots stay even when their whole tree is destroyed, because
    // those root objects live on and must remain addressable.
    if (id != TIMESOURCE_ROOT_GAME && id != TIMESOURCE_ROOT_GLOBAL) g_TimeSourceRegistry->Remove(id);
}

// A source whose callback runs is deleted at the end of its walk; any other
// is deleted by its parent now (a root's "parent" deletes the root's children).
void DeleteOrDefer(CTimeSource* source, bool wholeTree)
{
    // Deleting a source while its callback is on the stack would free an object still in use, so
    // it is only marked here. After this function returns, callers must treat the pointer as
    // possibly dead.
    if (source->FindFiring() != nullptr) {
        source->MarkForDestruction(wholeTree);
        return;
    }
    source->GetParent()->RemoveChild(source);
}

// The configurable source of an id, or null after logging `refusal` (or the
// index message).
CConfigurableTimeSource* FindConfigurable(int32_t id, const char* refusal)
{
    CTimeSource* source = FindOrLog(id);
    if (source == nullptr) return nullptr;
    if (!IsConfigurable(source)) {
        // The refusal goes through "%s" so that it is printed as plain text and not read as a
        // format string.
        g_OutputConsole.Output("%s", refusal);
        return nullptr;
    }
    return source->AsConfigurable();
}

// The counterpart of FindConfigurable for start, pause and resume. The kind check must precede
// AsStateful, since the plain game root is no stateful source.
CStatefulTimeSource* FindStateful(int32_t id)
{
    CTimeSource* source = FindOrLog(id);
    if (source == nullptr) return nullptr;
    if (!IsStateful(source)) {
        g_OutputConsole.Output("Error: Cannot change the state of a stateless built-in time source\n");
        return nullptr;
    }
    return source->AsStateful();
}

// Looks the source up once and widens whatever the reader returns to double. An unknown id gives
// -1.0 after the log line, and Result_SetReading later turns that value into undefined for
// scripts.
template <typename Read> double ReadSource(int32_t id, Read read)
{
    CTimeSource* source = FindOrLog(id);
    return source != nullptr ? double(read(source)) : -1.0;
}

} // namespace

// ---- Registry -----------------------------------------------------------------

void TimeSource_InitRoots()
{
    // The registry comes first because Registry_Add writes to it. Each step tests for null, so a
    // second call keeps existing roots and their sources.
    if (g_TimeSourceRegistry == nullptr) g_TimeSourceRegistry = new TimeSourceRegistry(8);
    if (g_TimeSourceRoots[TIMESOURCE_ROOT_GAME] == nullptr) {
        g_TimeSourceRoots[TIMESOURCE_ROOT_GAME] = new CTimeSource(TIMESOURCE_ROOT_GAME, TIMESOURCE_KIND_ROOT);
        Registry_Add(g_TimeSourceRoots[TIMESOURCE_ROOT_GAME]);
    }
    if (g_TimeSourceRoots[TIMESOURCE_ROOT_GLOBAL] == nullptr) {
        g_TimeSourceRoots[TIMESOURCE_ROOT_GLOBAL] = new CStatefulTimeSource(TIMESOURCE_ROOT_GLOBAL, TIMESOURCE_KIND_STATEFUL_ROOT);
        Registry_Add(g_TimeSourceRoots[TIMESOURCE_ROOT_GLOBAL]);
    }
    // This root is not passed to Registry_Add, so scripts cannot use its id as a parent or destroy
    // it through the registry.
    if (g_TimeSourceRoots[TIMESOURCE_ROOT_CALLLATER] == nullptr)
        g_TimeSourceRoots[TIMESOURCE_ROOT_CALLLATER] = new CTimeSource(TIMESOURCE_ROOT_CALLLATER, TIMESOURCE_KIND_ROOT);
}

void TimeSource_ShutdownRoots()
{
    // Iterating by reference lets the loop null the array slots themselves. With the slots and the
    // registry null, TimeSource_Find answers null and TimeSource_InitRoots can build everything
    // again.
    for (CTimeSource*& root : g_TimeSourceRoots) {
        delete root;
        root = nullptr;
    }
    delete g_TimeSourceRegistry;
    g_TimeSourceRegistry = nullptr;
}

void TimeSource_ClearCallLater()
{
    CTimeSource* root = g_TimeSourceRoots[TIMESOURCE_ROOT_CALLLATER];
    // The root is passed as its own child, which by the rule given at DeleteOrDefer removes its
    // children and keeps the root itself.
    if (root != nullptr) root->RemoveChild(root);
}

CTimeSource* TimeSource_Find(int32_t id)
{
    // A lookup before initialisation or after shutdown thus behaves like an unknown id.
    if (g_TimeSourceRegistry == nullptr) return nullptr;
    TimeSourceRegistry::Element* entry = g_TimeSourceRegistry->Find(id);
    return entry != nullptr ? entry->value : nullptr;
}

int32_t TimeSource_Count()
{
    const CTimeSource* callLater = g_TimeSourceRoots[TIMESOURCE_ROOT_CALLLATER];
    const int32_t registered = g_TimeSourceRegistry != nullptr ? g_TimeSourceRegistry->Used() : 0;
    // The 2 stands for the game and global roots, which the registry counts as well. With both
    // roots, three created sources and one pending call-later, this is 1 + 5 - 2 = 4.
    return (callLater != nullptr ? callLater->ChildCount() : 0) + registered - 2;
}

// The parent may be any registered source, so sources can nest below other created ones and not
// just below roots. The new source becomes addressable only once Registry_Add has run.
int32_t TimeSource_Create(int32_t parentId, double period, int32_t units, const RValue* callback, const RValue* arguments,
                          int64_t repetitions, int32_t expiry)
{
    CTimeSource* parent = FindOrLog(parentId);
    if (parent == nullptr) return kNoId;
    CTimeSource* source = parent->AddConfigurableChild(period, units, callback, arguments, repetitions, expiry);
    if (source == nullptr) {
        g_OutputConsole.Output("Error: Failed to create the time source\n");
        return kNoId;
    }
    Registry_Add(source);
    return source->GetId();
}

// The new source is deliberately left out of the registry. Its id therefore works with
// TimeSource_CancelCallLater but is unknown to functions such as TimeSource_Pause.
int32_t TimeSource_CallLater(double period, int32_t units, const RValue* callback, bool loop)
{
    CTimeSource* root = g_TimeSourceRoots[TIMESOURCE_ROOT_CALLLATER];
    if (root == nullptr) {
        g_OutputConsole.Output("Error: Failed to find the self-destructing time source parent\n");
        return kNoId;
    }
    CTimeSource* source = root->AddSelfDestructingChild(period, units, callback, loop);
    if (source == nullptr) {
        g_OutputConsole.Output("Error: Failed to create the time source\n");
        return kNoId;
    }
    return source->GetId();
}

void TimeSource_CancelCallLater(int32_t id)
{
    CTimeSource* root = g_TimeSourceRoots[TIMESOURCE_ROOT_CALLLATER];
    if (root == nullptr) {
        g_OutputConsole.Output("Error: Failed to find the self-destructing time source parent\n");
        return;
    }
    // Searches below the call-later root, so the id of a source made by TimeSource_Create is
    // reported as unknown here.
    CTimeSource* source = root->FindById(id);
    if (source == nullptr) {
        LogUnknownIndex(id);
        return;
    }
    if (!IsConfigurable(source)) {
        g_OutputConsole.Output("Error: Cannot destroy a built-in time source\n");
        return;
    }
    // No registry removal is needed before this, as call-later sources never enter it.
    DeleteOrDefer(source, false);
}

// Touches only the map and leaves the sources alive. Unlike the script-facing operations, it
// ignores an unknown id without logging.
void TimeSource_UnregisterTree(int32_t id)
{
    if (CTimeSource* source = TimeSource_Find(id)) UnregisterSubtree(source);
}

void TimeSource_Destroy(int32_t id)
{
    CConfigurableTimeSource* source = FindConfigurable(id, "Error: Cannot destroy a built-in time source\n");
    if (source == nullptr) return;
    // Refusing here leaves both map and tree unchanged. Callers that want the children gone as
    // well use TimeSource_DestroyTree.
    if (source->ChildCount() > 0) {
        g_OutputConsole.Output("Error: Cannot destroy the time source (index %d) until its children have been destroyed\n", id);
        return;
    }
    // The id is dropped before the deletion, even if that is deferred. A callback that destroys
    // its own source therefore finds the id unknown for the rest of its run.
    g_TimeSourceRegistry->Remove(id);
    DeleteOrDefer(source, false);
}

// Has no kind check, so a root is accepted: its descendants lose their ids and are removed, while
// the root and its id stay.
void TimeSource_DestroyTree(int32_t id)
{
    CTimeSource* source = FindOrLog(id);
    if (source == nullptr) return;
    // Must come before DeleteOrDefer, which may free the very nodes this walk visits.
    UnregisterSubtree(source);
    DeleteOrDefer(source, true);
}

void TimeSource_Start(int32_t id)
{
    if (CStatefulTimeSource* source = FindStateful(id)) source->Start();
}

void TimeSource_Stop(int32_t id)
{
    if (CConfigurableTimeSource* source = FindConfigurable(id, "Error: Cannot stop a built-in time source\n")) source->StopTree();
}

void TimeSource_Pause(int32_t id)
{
    if (CStatefulTimeSource* source = FindStateful(id)) source->PauseTree();
}

void TimeSource_Resume(int32_t id)
{
    if (CStatefulTimeSource* source = FindStateful(id)) source->ResumeTree();
}

void TimeSource_Reset(int32_t id)
{
    if (CConfigurableTimeSource* source = FindConfigurable(id, "Error: Cannot reset a built-in time source\n")) source->Reset();
}

void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback, const RValue* arguments, int64_t repetitions,
                            int32_t expiry)
{
    if (CConfigurableTimeSource* source = FindConfigurable(id, "Error: Cannot reset a built-in time source\n"))
        source->Configure(period, units, callback, arguments, repetitions, expiry);
}

double TimeSource_GetPeriod(int32_t id)
{
    return ReadSource(id, [](CTimeSource* s) { return s->GetPeriod(); });
}

double TimeSource_GetTimeRemaining(int32_t id)
{
    return ReadSource(id, [](CTimeSource* s) { return s->GetTimeRemaining(); });
}

double TimeSource_GetUnits(int32_t id)
{
    return ReadSource(id, [](CTimeSource* s) { return s->GetUnits(); });
}

double TimeSource_GetRepsCompleted(int32_t id)
{
    return ReadSource(id, [](CTimeSource* s) { return s->GetRepsCompleted(); });
}

double TimeSource_GetRepsRemaining(int32_t id)
{
    return ReadSource(id, [](CTimeSource* s) { return s->GetRepsRemaining(); });
}

double TimeSource_GetState(int32_t id)
{
    // The check makes a stateless source read as -1, so the game root's state reaches scripts as
    // undefined.
    return ReadSource(id, [](CTimeSource* s) { return IsStateful(s) ? s->GetState() : -1; });
}

double TimeSource_GetParent(int32_t id)
{
    return ReadSource(id, [](CTimeSource* s) {
        CTimeSource* parent = s->GetParentSource();
        return parent != nullptr ? parent->GetId() : -1;
    });
}

bool TimeSource_GetChildren(int32_t id, std::vector<int32_t>* ids)
{
    CTimeSource* source = FindOrLog(id);
    if (source == nullptr) return false;
    // Cleared only after the lookup succeeded, so an unknown id leaves the caller's vector as it
    // was.
    ids->clear();
    for (CTimeSource* child : source->GetChildren()) ids->push_back(child->GetId());
    return true;
}

bool TimeSource_Exists(int32_t id) { return TimeSource_Find(id) != nullptr; }

// 120 beats per minute give 60 / 120 = 0.5 seconds, and 0.5 passed back gives 120. Zero, negative
// numbers and NaN all fail the comparison and give infinity.
double Time_BpmToSeconds(double x) { return x > 0 ? 60.0 / x : std::numeric_limits<double>::infinity(); }

// A beat of x seconds and a rate of x beats per minute convert alike.
double Time_SecondsToBpm(double x) { return Time_BpmToSeconds(x); }

// ---- Built-ins -------------------------------------------------------------------

namespace {

constexpr int32_t kMinConfigureArgs = 4;
constexpr int32_t kMaxConfigureArgs = 7;

void Result_SetHandle(RValue& result, int32_t id)
{
    // The type sits in the high 32 bits and the id in the low 32, so id 3 becomes
    // 0x0800000500000003. The cast of the id to uint32_t stops -1 from sign-extending over the
    // type; it yields 0x08000005FFFFFFFF.
    result.payload = (uint64_t(uint32_t(REFTYPE_TIME_SOURCE)) << 32) | uint32_t(id);
    result.flags = 0;
    result.kind = VALUE_REF;
}

void Result_SetUndefined(RValue& result)
{
    result.payload = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
}

// A reader's -1 is undefined; anything else a real.
void Result_SetReading(RValue& result, double value)
{
    if (value == -1.0) {
        Result_SetUndefined(result);
        return;
    }
    Value_InitReal(&result, value);
}

// Unpacks the handle that Result_SetHandle packs. Only time_source_exists asks for silence, as
// probing a handle is its purpose.
int32_t Arg_GetTimeSource(const RValue* args, int32_t n, bool silent)
{
    return Arg_GetRefChecked(args, n, REFTYPE_TIME_SOURCE, nullptr, false, silent);
}

// The configuration arguments shared by create and reconfigure, from
// argument 1 on: period, units, callback, [arguments], [repetitions], [expiry].
struct ConfigureArgs {
    double period;
    int32_t units;
    const RValue* callback;
    const RValue* arguments;
    int64_t repetitions;
    int32_t expiry;
};

// Needs argc to be at least 4, because arguments 1 to 3 are read unconditionally; callers check
// the count first. The callback and arguments fields point into args and are valid only as long as
// that array is. With argc 6, repetitions comes from args[5] and expiry falls back to
// TIMESOURCE_EXPIRY_AFTER; with argc 4 there is one repetition and no argument array.
ConfigureArgs ConfigureArgs_Read(int32_t argc, RValue* args)
{
    ConfigureArgs c{};
    c.period = Arg_GetReal(args, 1);
    c.units = Arg_GetInt32(args, 2);
    c.callback = &args[3];
    c.arguments = argc >= 5 ? &args[4] : nullptr;
    c.repetitions = argc >= 6 ? Arg_GetInt64(args, 5) : 1;
    c.expiry = argc >= 7 ? Arg_GetInt32(args, 6) : TIMESOURCE_EXPIRY_AFTER;
    return c;
}

bool ConfigureArgs_CountIsValid(int32_t argc) { return argc >= kMinConfigureArgs && argc <= kMaxConfigureArgs; }

void F_TimeSourceCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Set up front so that the result is already a failed handle if the count check or an argument
    // error ends the call early.
    Result_SetHandle(result, kNoId);
    if (!ConfigureArgs_CountIsValid(argc)) {
        RaiseScriptError("time_source_create: 4-7 arguments are required");
        return;
    }
    const int32_t parent = Arg_GetTimeSource(args, 0, false);
    const ConfigureArgs c = ConfigureArgs_Read(argc, args);
    Result_SetHandle(result, TimeSource_Create(parent, c.period, c.units, c.callback, c.arguments, c.repetitions, c.expiry));
}

void F_TimeSourceReconfigure(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetUndefined(result);
    if (!ConfigureArgs_CountIsValid(argc)) {
        RaiseScriptError("time_source_reconfigure: 4-7 arguments are required");
        return;
    }
    const int32_t id = Arg_GetTimeSource(args, 0, false);
    const ConfigureArgs c = ConfigureArgs_Read(argc, args);
    TimeSource_Reconfigure(id, c.period, c.units, c.callback, c.arguments, c.repetitions, c.expiry);
}

void F_TimeSourceDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetUndefined(result);
    const int32_t id = Arg_GetTimeSource(args, 0, false);
    // The optional second argument chooses the whole tree. Without it, a source that still has
    // children is refused.
    if (argc >= 2 && Arg_GetBool(args, 1))
        TimeSource_DestroyTree(id);
    else
        TimeSource_Destroy(id);
}

// Built-ins that act on the source of their one handle argument.
template <void (*Act)(int32_t)> void F_HandleAction(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetUndefined(result);
    Act(Arg_GetTimeSource(args, 0, false));
}

// The reader is a template parameter, so each instantiation is a separate function with the plain
// handler signature that the table needs.
template <double (*Read)(int32_t)> void F_HandleReading(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReading(result, Read(Arg_GetTimeSource(args, 0, false)));
}

void F_TimeSourceGetChildren(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetUndefined(result);
    std::vector<int32_t> ids;
    // For an unknown id the result stays undefined, which scripts can tell from the empty array of
    // a source without children.
    if (!TimeSource_GetChildren(Arg_GetTimeSource(args, 0, false), &ids)) return;
    RefArray* array = Array_CreateEmpty();
    // The single reference belongs to the result. The item storage is sized exactly, and an empty
    // list allocates none.
    array->refCount = 1;
    array->length = array->capacity = int32_t(ids.size());
    if (!ids.empty()) array->items = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * ids.size()));
    // The elements are plain reals holding the ids, not handles like the one time_source_create
    // returns.
    for (size_t i = 0; i < ids.size(); ++i) Value_InitReal(&array->items[i], ids[i]);
    result.arr = array;
    result.kind = VALUE_ARRAY;
    GC_WriteBarrier(GC_TopRoot(), array->holder);
}

void F_TimeSourceExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Value_InitBool(&result, TimeSource_Exists(Arg_GetTimeSource(args, 0, true)));
}

template <double (*Convert)(double)> void F_RealConversion(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Value_InitReal(&result, Convert(Arg_GetReal(args, 0)));
}

void F_CallLater(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const double period = Arg_GetReal(args, 0);
    const int32_t units = Arg_GetInt32(args, 1);
    // The fourth argument is optional, and leaving it out gives a call that does not loop.
    const bool loop = argc >= 4 && Arg_GetBool(args, 3);
    Result_SetHandle(result, TimeSource_CallLater(period, units, &args[2], loop));
}

// Used for the rows whose handlers take optional arguments and look at argc themselves.
constexpr int32_t kAnyCount = -1;

const struct {
    const char* name;
    BuiltinHandler handler;
    int32_t argc;
} kTimeBuiltins[] = {
    {"time_source_create", F_TimeSourceCreate, kAnyCount},
    {"time_source_destroy", F_TimeSourceDestroy, kAnyCount},
    {"time_source_start", F_HandleAction<TimeSource_Start>, 1},
    {"time_source_stop", F_HandleAction<TimeSource_Stop>, 1},
    {"time_source_pause", F_HandleAction<TimeSource_Pause>, 1},
    {"time_source_resume", F_HandleAction<TimeSource_Resume>, 1},
    {"time_source_reset", F_HandleAction<TimeSource_Reset>, 1},
    {"time_source_reconfigure", F_TimeSourceReconfigure, kAnyCount},
    {"time_source_get_period", F_HandleReading<TimeSource_GetPeriod>, 1},
    {"time_source_get_reps_completed", F_HandleReading<TimeSource_GetRepsCompleted>, 1},
    {"time_source_get_reps_remaining", F_HandleReading<TimeSource_GetRepsRemaining>, 1},
    {"time_source_get_units", F_HandleReading<TimeSource_GetUnits>, 1},
    {"time_source_get_time_remaining", F_HandleReading<TimeSource_GetTimeRemaining>, 1},
    {"time_source_get_state", F_HandleReading<TimeSource_GetState>, 1},
    {"time_source_get_parent", F_HandleReading<TimeSource_GetParent>, 1},
    {"time_source_get_children", F_TimeSourceGetChildren, 1},
    {"time_source_exists", F_TimeSourceExists, 1},
    {"time_seconds_to_bpm", F_RealConversion<Time_SecondsToBpm>, 1},
    {"time_bpm_to_seconds", F_RealConversion<Time_BpmToSeconds>, 1},
    {"call_later", F_CallLater, kAnyCount},
    {"call_cancel", F_HandleAction<TimeSource_CancelCallLater>, 1},
};

} // namespace

void Function_Time_Init()
{
    for (const auto& row : kTimeBuiltins) Function_Add(row.name, row.handler, row.argc, false);
}
