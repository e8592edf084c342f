#include "function/Function_Misc_Extension.h"

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "extension/Extension_Main.h"

namespace {

constexpr int32_t kMisused = -2;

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
