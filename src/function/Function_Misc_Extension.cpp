/*
 * Answers script queries about extension packages and lets scripts define, call and release native
 * functions. A query checks its argument count, turns the package name into an index and passes
 * that index with the result slot to the extension code. The native-function built-ins first
 * refuse to run in live-wallpaper mode; a definition yields a handle that later calls pass back as
 * their first argument.
 */
#include "function/Function_Misc_Extension.h"

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "extension/Extension_Class.h"
#include "extension/Extension_Main.h"
#include "extension/Extension_Native.h"
#include "option/Option_Main.h"

namespace {

// Kept apart from -1, which means that no package has the name; only a wrong count stops a query.
constexpr int32_t kMisused = -2;
// The fixed arguments of external_define, before the list of types.
constexpr int32_t kFixedExternalArgs = 5;

// In live-wallpaper mode native code is refused with the built-in's name.
bool RefusedInWallpaper(const char* builtin)
{
    if (!g_Options.wallpaper) return false;
    RaiseScriptError("Error :: %s invalid in a Live Wallpaper\n", builtin);
    return true;
}

// The package named by argument 0 (-1 for none), after the exact count
// check: a wrong count raises "<builtin>() - requires one argument to be
// passed in" (two for the option value) and gives kMisused.
int32_t PackageArgument(const char* builtin, int32_t argc, const RValue* args, int32_t wanted)
{
    if (argc != wanted) {
        RaiseScriptError("%s() - requires %s to be passed in", builtin, wanted == 1 ? "one argument" : "two arguments");
        return kMisused;
    }
    return Extension_FindPackage(Arg_GetString(args, 0));
}

// The shared path of the four one-argument queries. A name that is not found still reaches the
// query, as package -1; after a wrong count the result is left as it came in.
void QueryPackage(RValue& result, int32_t argc, const RValue* args, const char* builtin, void (*query)(int32_t package, RValue* out))
{
    const int32_t package = PackageArgument(builtin, argc, args, 1);
    if (package != kMisused) query(package, &result);
}

} // namespace

void F_ExtensionExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t package = PackageArgument("extension_exists", argc, args, 1);
    if (package != kMisused) Result_SetReal(result, package >= 0 ? 1 : 0);
}

void F_ExtensionGetVersion(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    QueryPackage(result, argc, args, "extension_get_version", &Extension_GetVersion);
}

void F_ExtensionGetOptions(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    QueryPackage(result, argc, args, "extension_get_options", &Extension_GetOptionStruct);
}

void F_ExtensionGetOptionCount(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    QueryPackage(result, argc, args, "extension_get_option_count", &Extension_GetOptionCount);
}

void F_ExtensionGetOptionNames(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    QueryPackage(result, argc, args, "extension_get_option_names", &Extension_GetOptionNames);
}

void F_ExtensionGetOptionValue(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t package = PackageArgument("extension_get_option_value", argc, args, 2);
    if (package != kMisused) Extension_GetOptionValue(package, Arg_GetString(args, 1), &result);
}

// external_define(library, function, call type, result type, count, one
// type per argument): a native handle, -1 on failure.
void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Set first, so the refusals and errors below leave -1 behind.
    Result_SetReal(result, -1);
    if (RefusedInWallpaper("external_define")) return;
    // The test for at least five arguments comes first, as the count is read from argument 4. Two
    // native arguments need argc 7.
    if (argc <= 4 || argc != Arg_GetInt32(args, 4) + kFixedExternalArgs) return RaiseScriptError("Wrong number of arguments to external_define()");
    const int32_t count = Arg_GetInt32(args, 4);
    // Has to come before the loop, which writes into an array of EXTENSION_MAX_ARGS entries.
    if (count > EXTENSION_MAX_ARGS) return RaiseScriptError("DLL functions can have at most 16 arguments");
    int32_t isString[EXTENSION_MAX_ARGS] = {};
    for (int32_t i = 0; i < count; ++i) {
        isString[i] = Arg_GetInt32(args, kFixedExternalArgs + i) == 1 ? 1 : 0;
        // Above four arguments any type other than 0 is refused, not only type 1.
        if (count > 4 && Arg_GetInt32(args, kFixedExternalArgs + i) != 0)
            return RaiseScriptError("DLL functions with more than 4 arguments cannot have string arguments");
    }
    const int32_t handle = Extension_DefineExternal(Arg_GetString(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2), count, isString,
                                                    Arg_GetInt32(args, 3) == 1);
    if (handle == -1) return RaiseScriptError("Error defining an external function.");
    Result_SetReal(result, handle);
}

void F_ExternalCall(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    if (RefusedInWallpaper("external_call")) return;
    const int32_t handle = argc > 0 ? Arg_GetInt32(args, 0) : -1;
    // A missing or negative handle gives -1 without raising an error.
    if (handle < 0) return Result_SetReal(result, -1);
    // The handle is dropped from the list, so the native function sees only its own arguments. A
    // handle of 0 or more implies argc of at least 1, so the count cannot go negative.
    Extension_CallDLLFunction(self, other, handle, argc - 1, args + 1, &result);
}

void F_ExternalFree(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (RefusedInWallpaper("external_free")) return;
    // Takes a string, not the handle that external_define returned.
    Extension_FreeExternal(Arg_GetString(args, 0));
}
