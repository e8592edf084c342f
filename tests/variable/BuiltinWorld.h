// A running room with the built-in variable table, for the tests of the
// variables: reads and writes by name, through the table's entry points.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "code/Code_Error.h"
#include "code/ValueTestKit.h"
#include "common/ScriptErrorCapture.h"
#include "object/ObjectWorld.h"
#include "variable/Variable_BuiltIn.h"

class BuiltinWorld : public ObjectWorld {
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        g_NoErrors = true;
        g_ErrorQuitting = false;
        Variable_BuiltIn_Init();
    }

    void TearDown() override
    {
        Variable_BuiltIn_Clear();
        g_NoErrors = false;
        g_ErrorQuitting = false;
        ObjectWorld::TearDown();
    }

    static int32_t Id(const char* name)
    {
        const int32_t id = Variable_BuiltIn_Find(name);
        EXPECT_GE(id, 0) << name;
        return id;
    }

    // The value read; the caller releases strings.
    static RValue Get(CInstance* self, const char* name, int32_t index = ARRAY_INDEX_NONE)
    {
        RValue out;
        Value_InitUnset(&out);
        EXPECT_TRUE(Variable_BuiltIn_Get(self, Id(name), index, &out)) << name;
        return out;
    }
    static double Real(CInstance* self, const char* name, int32_t index = ARRAY_INDEX_NONE)
    {
        const RValue out = Get(self, name, index);
        EXPECT_EQ(out.kind, VALUE_REAL) << name;
        return out.real;
    }
    static std::string Text(CInstance* self, const char* name)
    {
        kit::Owned out(Get(self, name));
        EXPECT_EQ(out.v.kind, VALUE_STRING) << name;
        return Value_GetStringText(&out.v);
    }
    static bool Set(CInstance* self, const char* name, RValue value, int32_t index = ARRAY_INDEX_NONE)
    {
        const bool done = Variable_BuiltIn_Set(self, Id(name), index, &value);
        Value_Free(&value);
        return done;
    }
    static bool SetReal(CInstance* self, const char* name, double d, int32_t index = ARRAY_INDEX_NONE)
    {
        return Set(self, name, kit::Real(d), index);
    }
    // The runtime error the code raises ("" for none). Errors are fatal:
    // the quit they request is taken back, so that the next one reports.
    static std::string Raised(const std::function<void()>& code)
    {
        const std::string error = ScriptError_Capture(code);
        g_ErrorQuitting = false;
        g_NewRoom = kNewRoomNone;
        return error;
    }
    static std::string SetError(CInstance* self, const char* name, RValue value, int32_t index = ARRAY_INDEX_NONE)
    {
        return Raised([&] { Set(self, name, value, index); });
    }
};

// (type << 32) | index of a reference value.
inline uint64_t RefBits(int32_t type, int32_t index) { return (uint64_t(uint32_t(type)) << 32) | uint32_t(index); }
