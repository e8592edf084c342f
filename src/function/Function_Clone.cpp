/*
 * Runs variable_clone by handing the value and a depth, 128 unless given and never below 0, to
 * Variable_CloneTopLevel.
 */
#include "function/Function_Clone.h"

#include <algorithm>

#include "code/Code_Args.h"

namespace {

constexpr int32_t kDefaultDepth = 128;

} // namespace

void F_VariableClone(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    const int32_t depth = argc < 2 ? kDefaultDepth : std::max(0, Arg_GetInt32(args, 1));
    Variable_CloneTopLevel(&result, self, other, argc > 0 ? &args[0] : nullptr, depth);
}
