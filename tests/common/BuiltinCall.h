// Calls of registered built-ins by name, as scripts make them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "common/ScriptErrorCapture.h"

// A built-in that does nothing, for names a test only has to register.
inline void F_Nothing(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

inline RValue RealValue(double d)
{
    RValue v;
    v.flags = 0;
    Value_InitReal(&v, d);
    return v;
}

// The built-in's result when called with self (and other) as given.
inline RValue Builtin_CallAs(const char* name, CInstance* self, std::vector<RValue> args)
{
    std::vector<RValue*> argv;
    for (RValue& a : args) argv.push_back(&a);
    RValue result;
    result.flags = 0;
    Value_InitUnset(&result);
    const int32_t index = Function_Find(name);
    EXPECT_GE(index, 0) << name;
    CallBuiltinByIndex(self, self, result, int32_t(args.size()), index, argv.data());
    return result;
}

// The built-in's result (the args are the script's argument values).
inline RValue Builtin_Call(const char* name, std::vector<RValue> args) { return Builtin_CallAs(name, nullptr, std::move(args)); }

// The text of the runtime error the call raises, "" for none.
inline std::string Builtin_CallError(const char* name, std::vector<RValue> args, RValue* result = nullptr)
{
    g_ErrorQuitting = false;
    RValue out;
    std::string error = ScriptError_Capture([&] { out = Builtin_Call(name, args); });
    if (result != nullptr) *result = out;
    return error;
}
