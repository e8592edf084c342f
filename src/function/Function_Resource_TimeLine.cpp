// The time-line built-ins: time lines are read as time-line references or
// numbers against the slot count; a missing one answers -1, 0 or nothing.
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Method.h"
#include "code/Code_Main.h"
#include "code/Code_Value.h"
#include "function/Function_Resource_Builtins.h"
#include "object/TimeLine_Main.h"

namespace {

int32_t TimeLineIndexArg(const RValue* args) { return Arg_GetRef(args, 0, REFTYPE_TIMELINE, TimeLine_Count(), nullptr, true, false); }

CTimeLine* TimeLineArg(const RValue* args) { return TimeLine_Get(TimeLineIndexArg(args)); }

// A method or function value names its function id; any other value is read
// as a number.
int32_t ScriptArg(const RValue* args, int32_t n)
{
    if (Method_FromValue(args[n]) != nullptr) return Method_GetFunctionIndex(&args[n]);
    return Arg_GetInt32(args, n);
}

} // namespace

void F_TimeLineAdd(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_AssignRef(&result, REFTYPE_TIMELINE, TimeLine_Add()); }

void F_TimeLineExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Value_AssignReal(&result, TimeLine_Exists(Arg_GetRef(args, 0, REFTYPE_TIMELINE, TimeLine_Count(), nullptr, true, true)) ? 1 : 0);
}

// The name reader answers "<undefined>" for any index outside the table.
void F_TimeLineGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Value_SetStringCopy(&result, TimeLine_GetName(TimeLineIndexArg(args))); }

void F_TimeLineSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CTimeLine* timeLine = TimeLineArg(args);
    Value_AssignReal(&result, timeLine != nullptr ? timeLine->GetMomentCount() : -1);
}

void F_TimeLineMaxMoment(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CTimeLine* timeLine = TimeLineArg(args);
    const int32_t count = timeLine != nullptr ? timeLine->GetMomentCount() : 0;
    Value_AssignReal(&result, timeLine == nullptr ? -1 : (count > 0 ? timeLine->GetMomentTime(count - 1) : 0));
}

void F_TimeLineMomentAddScript(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CTimeLine* timeLine = TimeLineArg(args);
    const int32_t step = Arg_GetInt32(args, 1);
    const int32_t script = ScriptArg(args, 2);
    if (timeLine == nullptr) return;
    // A moment already at that step takes the new script in place of its entry.
    if (timeLine->FindMoment(step) >= 0) timeLine->SetMomentScript(step, script);
    else timeLine->AddScriptMoment(step, script);
}

void F_TimeLineMomentClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CTimeLine* timeLine = TimeLineArg(args);
    const int32_t step = Arg_GetInt32(args, 1);
    if (timeLine != nullptr) timeLine->ClearMoment(step);
}

void F_TimeLineClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CTimeLine* timeLine = TimeLineArg(args)) timeLine->Clear();
}

void F_TimeLineDelete(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const bool deleted = TimeLine_Delete(TimeLineIndexArg(args));
    Value_AssignReal(&result, deleted ? 1 : 0);
    if (!deleted) RaiseScriptError("Trying to delete non-existing timeline.");
}
