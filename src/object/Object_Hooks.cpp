/*
 * Holds one replaceable hook table whose defaults keep early calls valid.
 */
#include "object/Object_Hooks.h"

#include <cstdlib>

namespace {

void NoRollbackVariables() {}
// The hook owns the text, so even a dropped call frees it.
void DropScriptCall(const RValue&, char* jsonText) { std::free(jsonText); }
void NoRestart() {}

ObjectRunHooks s_runHooks = {&NoRollbackVariables, &DropScriptCall, &NoRestart};

} // namespace

void Object_SetRunHooks(const ObjectRunHooks& hooks) { s_runHooks = hooks; }

const ObjectRunHooks& Object_GetRunHooks() { return s_runHooks; }
