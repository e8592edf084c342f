// The path built-ins of the resource group: paths made, copied, deleted,
// queried and reshaped at run time.
//
// A path argument is checked against the path count only, so a deleted
// path below it reads as no path: queries answer their "none" value and
// the shape built-ins do nothing.
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "function/Function_Resource_Builtins.h"
#include "function/Function_Shared.h"
#include "path/Path_Class.h"
#include "path/Path_Main.h"

namespace {

// Both flags are false, so an index outside the table raises the reader's error. The built-ins
// that take two paths use this for either argument; PathArg below is fixed to argument 0.
int32_t PathIndexArg(const RValue* args, int32_t n) { return Arg_GetRef(args, n, REFTYPE_PATH, Path_Count(), nullptr, false, false); }
CPath* PathArg(const RValue* args) { return Path_Get(PathIndexArg(args, 0)); }

// A query with its answer for no path.
template <typename Query> void AnswerOr(RValue& result, const RValue* args, double none, Query query)
{
    const CPath* path = PathArg(args);
    // The query runs only when there is a path. The lambdas below read their further arguments
    // inside it, so for a deleted path those arguments are never read. Each answer, whether
    // integer or float, becomes a double.
    Result_SetReal(result, path != nullptr ? double(query(*path)) : none);
}

// Runs the change on the path when there is one.
template <typename Change> void Reshape(const RValue* args, Change change)
{
    // As with AnswerOr, the change reads its own arguments, so nothing past argument 0 is read
    // when the path is missing.
    if (CPath* path = PathArg(args)) change(*path);
}

} // namespace

void F_PathAdd(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    const int32_t index = Path_Add();
    // The result is released before it takes the reference to the new path.
    Value_Free(&result);
    Value_AssignRef(&result, REFTYPE_PATH, index);
}

void F_PathExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Range check and error are both switched off, so any index can be asked about; the built-ins
    // that need a path keep them on.
    Result_SetReal(result, Path_Exists(Arg_GetRef(args, 0, REFTYPE_PATH, Path_Count(), nullptr, true, true)) ? 1 : 0);
}

void F_PathGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The range is not checked, so Path_GetName also has to answer for indexes that lie outside
    // the table.
    Value_SetStringCopy(&result, Path_GetName(Arg_GetRef(args, 0, REFTYPE_PATH, Path_Count(), nullptr, true, false)));
}

void F_PathGetLength(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // A path that exists can have length 0, so -1 keeps "no path" apart from it.
    AnswerOr(result, args, -1, [](const CPath& p) { return p.GetLength(); });
}
void F_PathGetKind(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    AnswerOr(result, args, -1, [](const CPath& p) { return p.GetKind(); });
}
void F_PathGetClosed(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The one query whose "none" value is 0: a missing path reads as open.
    AnswerOr(result, args, 0, [](const CPath& p) { return p.GetClosed() ? 1 : 0; });
}
void F_PathGetPrecision(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    AnswerOr(result, args, -1, [](const CPath& p) { return p.GetPrecision(); });
}
void F_PathGetNumber(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    AnswerOr(result, args, -1, [](const CPath& p) { return p.GetNumberOfPoints(); });
}
void F_PathGetPointX(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Argument 1 is a point number, read as an integer. This query and the next two take one field
    // each from the same point.
    AnswerOr(result, args, -1, [args](const CPath& p) { return p.GetPoint(Arg_GetInt32(args, 1)).x; });
}
void F_PathGetPointY(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    AnswerOr(result, args, -1, [args](const CPath& p) { return p.GetPoint(Arg_GetInt32(args, 1)).y; });
}
void F_PathGetPointSpeed(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    AnswerOr(result, args, -1, [args](const CPath& p) { return p.GetPoint(Arg_GetInt32(args, 1)).speed; });
}
void F_PathGetX(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Here argument 1 is a position along the path, read as a float, in contrast to the whole
    // point number above. A script that mixes the two forms up gets an answer without any error.
    AnswerOr(result, args, -1, [args](const CPath& p) { return p.GetX(Arg_GetFloat(args, 1)); });
}
void F_PathGetY(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    AnswerOr(result, args, -1, [args](const CPath& p) { return p.GetY(Arg_GetFloat(args, 1)); });
}
void F_PathGetSpeed(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    AnswerOr(result, args, -1, [args](const CPath& p) { return p.GetSpeed(Arg_GetFloat(args, 1)); });
}

void F_PathSetKind(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Reshape(args, [args](CPath& p) { p.SetKind(Arg_GetInt32(args, 1)); });
}
void F_PathSetClosed(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Reshape(args, [args](CPath& p) { p.SetClosed(Arg_GetBool(args, 1)); });
}
void F_PathSetPrecision(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Reshape(args, [args](CPath& p) { p.SetPrecision(Arg_GetInt32(args, 1)); });
}
void F_PathAddPoint(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Reshape(args, [args](CPath& p) { p.AddPoint(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3)); });
}
void F_PathInsertPoint(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Argument 1 is the point number, which moves the three floats one place on from where
    // path_add_point has them. path_change_point uses the same layout.
    Reshape(args, [args](CPath& p) { p.InsertPoint(Arg_GetInt32(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4)); });
}
void F_PathChangePoint(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Reshape(args, [args](CPath& p) { p.ChangePoint(Arg_GetInt32(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4)); });
}
void F_PathDeletePoint(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Reshape(args, [args](CPath& p) { p.DeletePoint(Arg_GetInt32(args, 1)); });
}
void F_PathClearPoints(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Clears the path's contents only; the path keeps its index, so references to it go on
    // working, unlike after path_delete.
    Reshape(args, [](CPath& p) { p.Clear(); });
}
void F_PathReverse(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Reshape(args, [](CPath& p) { p.Reverse(); });
}
void F_PathMirror(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Reshape(args, [](CPath& p) { p.Mirror(); });
}
void F_PathFlip(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Reshape(args, [](CPath& p) { p.Flip(); });
}
void F_PathRotate(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Reshape(args, [args](CPath& p) { p.Rotate(Arg_GetFloat(args, 1)); });
}
void F_PathRescale(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Two factors are read, one for each axis, where rotation above needs a single angle.
    Reshape(args, [args](CPath& p) { p.Rescale(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2)); });
}
void F_PathShift(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Reshape(args, [args](CPath& p) { p.Shift(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2)); });
}

void F_PathDuplicate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // A negative answer means there was nothing to copy: the error is raised and the result is 0.
    // On success the result is the index as a plain number, not a typed reference like the one
    // path_add gives.
    const int32_t copy = Path_Duplicate(PathIndexArg(args, 0));
    if (copy < 0) RaiseScriptError("Trying to duplicate non-existing path.");
    Result_SetReal(result, copy < 0 ? 0 : copy);
}

void F_PathAssign(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Read into a local first, so the destination's range error comes before the source's; inside
    // one call C++ would leave that order open.
    const int32_t destination = PathIndexArg(args, 0);
    if (!Path_Assign(destination, PathIndexArg(args, 1))) RaiseScriptError("Error assigning a path.");
}

void F_PathAppend(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CPath* destination = PathArg(args);
    // The source is looked up before the destination is tested, so an index outside the table
    // raises its range error even when there is nothing to append to.
    const CPath* source = Path_Get(PathIndexArg(args, 1));
    if (destination == nullptr) {
        RaiseScriptError("Appending to non-existing path.");
        return;
    }
    // The two paths are treated differently: a missing destination is an error, a missing source
    // just appends nothing.
    if (source != nullptr) destination->Append(source);
}

void F_PathDelete(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const bool deleted = Path_Delete(PathIndexArg(args, 0));
    if (!deleted) RaiseScriptError("Trying to delete non-existing path.");
    // Stored after the error is raised, so a failed delete answers 0.
    Result_SetReal(result, deleted ? 1 : 0);
}
