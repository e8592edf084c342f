// A fixture for data-structure tests: the collector on, the ds_* built-ins
// registered once, every table emptied and the precision restored after
// each test; built-ins are called by name as compiled code calls them.
#pragma once

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/GCTestKit.h"
#include "common/ConsoleCapture.h"
#include "common/ScriptErrorCapture.h"
#include "function/Function_Data_Structures.h"
#include "support/Support_Data_Structures.h"

class DsTest : public GCTest {
public:
    static CWeakRef* WatchObject(ZBObjectBase* object) { return Watch(object); }
    // The entries of the map at index in iteration order, "key=value;" each.
    static std::string MapContents(int32_t index)
    {
        std::string text;
        DsMap_Get(index)->ForEach([&](const CDS_MapEntry* entry) { text += Describe(entry->key) + "=" + Describe(entry->value) + ";"; });
        return text;
    }

protected:
    void SetUp() override
    {
        GCTest::SetUp();
        if (Function_Find("ds_list_create") < 0) DataStructures_InitFunctions();
    }
    void TearDown() override
    {
        Ds_DestroyAll();
        Ds_SetPrecision(1e-8);
        g_DsGridDebugChecks = true;
        GCTest::TearDown();
    }

    // The result of the built-in of that name; the arguments are released.
    static RValue Call(const char* name, std::vector<RValue> args = {})
    {
        const int32_t index = Function_Find(name);
        EXPECT_GE(index, 0) << name;
        RValue result = kit::Undefined();
        CurrentBuiltinScope scope(&g_BuiltinFunctions[index]);
        g_BuiltinFunctions[index].handler(result, nullptr, nullptr, int32_t(args.size()), args.data());
        for (RValue& arg : args) Value_Free(&arg);
        return result;
    }
    // The result described, then released.
    static std::string Result(const char* name, std::vector<RValue> args = {})
    {
        RValue result = Call(name, std::move(args));
        std::string text = Describe(result);
        Value_Free(&result);
        return text;
    }
    // The text of the runtime error the call raises ("" for none).
    static std::string Error(const char* name, std::vector<RValue> args = {})
    {
        // Each error is a fresh report: none is pending or ending the game.
        g_ErrorReportActive = g_ErrorPending = g_ErrorQuitting = false;
        std::string text = ScriptError_Capture([&] {
            RValue result = Call(name, args);
            Value_Free(&result);
        });
        g_ErrorQuitting = false;
        // A logged report: its heading line pair, the message, a blank line.
        const std::string heading = "of Create Event for object <undefined>:\n";
        if (const size_t at = text.find(heading); at != std::string::npos) text = text.substr(at + heading.size());
        if (text.ends_with("\n\n")) text.resize(text.size() - 2);
        return text;
    }

    static std::string Describe(const RValue& v)
    {
        char text[96];
        switch (Value_Kind(&v)) {
        case VALUE_REAL: std::snprintf(text, sizeof text, "%.10g", v.real); return text;
        case VALUE_BOOL: return v.real != 0 ? "true" : "false";
        case VALUE_INT32: std::snprintf(text, sizeof text, "i32 %d", v.i32); return text;
        case VALUE_INT64: std::snprintf(text, sizeof text, "i64 %" PRId64, v.i64); return text;
        case VALUE_STRING: return std::string("\"") + Value_GetStringText(&v) + "\"";
        case VALUE_UNDEFINED: return "undefined";
        case VALUE_REF: std::snprintf(text, sizeof text, "ref %x %d", Value_RefType(&v), Value_RefIndex(&v)); return text;
        case VALUE_ARRAY: {
            std::string out = "[";
            for (int32_t i = 0; v.arr != nullptr && i < v.arr->length; ++i) out += (i ? "," : "") + Describe(v.arr->items[i]);
            return out + "]";
        }
        default: std::snprintf(text, sizeof text, "kind %u", Value_Kind(&v)); return text;
        }
    }

    static RValue List(int32_t index) { return kit::Ref(REFTYPE_DS_LIST, index); }
    static RValue Map(int32_t index) { return kit::Ref(REFTYPE_DS_MAP, index); }
    static RValue Grid(int32_t index) { return kit::Ref(REFTYPE_DS_GRID, index); }
    static RValue Num(double d) { return kit::Real(d); }
    static RValue Str(const char* text) { return kit::Str(text); }
    // A new structure's index.
    static int32_t Create(const char* name, std::vector<RValue> args = {})
    {
        RValue ref = Call(name, std::move(args));
        return Value_RefIndex(&ref);
    }
};
