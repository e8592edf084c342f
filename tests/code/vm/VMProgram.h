// Opcode tests run assembled programs through the real path: qnlasm text,
// a data file whose CODE, SCPT, VARI and FUNC chunks the loaders read (so
// names are bound at load), then the interpreter. The room of VariableWorld
// supplies objects, instances, built-in variables and the global object.
#pragma once

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "../VariableWorld.h"
#include "code/Code_Chunk.h"
#include "code/Code_Exception.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Code_Variable.h"
#include "code/vm/VM_Exec.h"
#include "common/AssembledCode.h"
#include "common/ScriptErrorCapture.h"
#include "datafile/Code.h"
#include "datafile/DataFile.h"
#include "datafile/Variables.h"
#include "qnlasm/QnlAsm.h"
#include "script/Script_Class.h"
#include "script/Script_Main.h"

// One script of a program: its name, text, declared arguments and locals,
// and the argument word's flag bits (bits 13-15).
struct VMScript {
    std::string name;
    std::string text;
    uint16_t args = 0;
    uint16_t locals = 4;
    uint16_t flags = 0;
    bool constructor = false;
};

// Built-ins that return a value of one kind, for operands and stores of it.
inline void F_TestUndefined(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result.kind = VALUE_UNDEFINED; }
inline void F_TestUnset(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result.kind = VALUE_UNSET; }
inline void F_TestPointer(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    result.payload = 0x1234;
    result.kind = VALUE_PTR;
}

class VMProgramTest : public VariableWorld {
protected:
    void SetUp() override
    {
        VariableWorld::SetUp();
        Function_Add("debug_get_callstack", F_DebugGetCallstack, 0, false);
        g_ExceptionPending = false;
        g_ExceptionUnwinding = false;
    }
    void TearDown() override
    {
        Script_Free();
        Code_FreeChunk();
        g_ExceptionPending = false;
        g_ExceptionUnwinding = false;
        VariableWorld::TearDown();
    }

    // Builds the data file of the scripts (script i is code entry i and
    // script id 100000 + i) and loads it as the game loader does.
    void Load(const std::vector<VMScript>& scripts)
    {
        datafile::DataFile file;
        datafile::Chunk& scpt = file.Add("SCPT");
        scpt.U32(uint32_t(scripts.size()));
        std::vector<datafile::Label> labels;
        for (size_t i = 0; i < scripts.size(); ++i) {
            labels.push_back(file.NewLabel());
            scpt.Offset(labels.back());
        }
        for (size_t i = 0; i < scripts.size(); ++i)
            scpt.Mark(labels[i]).String(scripts[i].name).U32(uint32_t(i) | (scripts[i].constructor ? 0x80000000u : 0));

        std::vector<std::string> texts;
        std::vector<datafile::CodeEntry> entries;
        for (size_t i = 0; i < scripts.size(); ++i) {
            texts.push_back(scripts[i].text);
            entries.push_back({scripts[i].name, int(i), scripts[i].locals, uint16_t(scripts[i].args | scripts[i].flags << 13), 0});
        }
        WriteAssembledCode(file, texts, entries, 8);
        m_bytes = file.Build();

        Script_Free();
        const auto code = datafile::FindChunk(m_bytes, "CODE");
        ASSERT_TRUE(Code_LoadChunk(m_bytes.data() + code.offset, uint32_t(code.length), m_bytes.data(), m_bytes.size(), true));
        const auto script = datafile::FindChunk(m_bytes, "SCPT");
        ASSERT_TRUE(Script_Load(m_bytes.data() + script.offset, uint32_t(script.length), m_bytes.data(), int64_t(m_bytes.size())));
        LoadedCode loaded{m_bytes.data(), m_bytes.size(), 0, 0};
        Code_GetChunkRange(&loaded.codeBegin, &loaded.codeEnd);
        g_VariableNewFormat = true;
        const auto vari = datafile::FindChunk(m_bytes, "VARI");
        ASSERT_TRUE(Variable_LoadChunk(m_bytes.data() + vari.offset, uint32_t(vari.length), loaded));
        const auto func = datafile::FindChunk(m_bytes, "FUNC");
        ASSERT_TRUE(Function_LoadChunk(m_bytes.data() + func.offset, uint32_t(func.length), loaded));
        if (const size_t strings = StringChunk(); strings != 0)
            Code_SetStringTable(m_bytes.data(), m_bytes.size(), datafile::ReadU32(m_bytes, strings), m_bytes.data() + strings + 4);
    }

    // Runs script 0 with the self, other and arguments given.
    RValue Run(ZBObjectBase* self = nullptr, ZBObjectBase* other = nullptr, std::vector<RValue> args = {})
    {
        RValue result;
        Value_InitUnset(&result);
        result.kind = VALUE_UNDEFINED;
        VM_RunCode(Script_GetByIndex(0)->m_code, self, other, &result, nullptr, int32_t(args.size()), args.data());
        return result;
    }

    // The outcome of a one-script program: the result described, or
    // "error: " and the error's text.
    std::string Outcome(const std::string& text, ZBObjectBase* self = nullptr)
    {
        Load({{"main", text}});
        RValue result;
        Value_InitUnset(&result);
        const std::string error = ScriptError_Capture([&] { result = Run(self); });
        if (!error.empty()) return "error: " + error;
        std::string described = Describe(result);
        Value_Free(&result);
        return described;
    }

    static std::string Describe(const RValue& v)
    {
        char text[128];
        switch (Value_Kind(&v)) {
        case VALUE_REAL: std::snprintf(text, sizeof text, "real %g", v.real); return text;
        case VALUE_INT32: std::snprintf(text, sizeof text, "int32 %d", v.i32); return text;
        case VALUE_INT64: std::snprintf(text, sizeof text, "int64 %" PRId64, v.i64); return text;
        case VALUE_BOOL: std::snprintf(text, sizeof text, "bool %g", v.real); return text;
        case VALUE_STRING: return std::string("string ") + Value_GetStringText(&v);
        case VALUE_UNDEFINED: return "undefined";
        case VALUE_ARRAY: std::snprintf(text, sizeof text, "array %d", v.arr != nullptr ? v.arr->length : 0); return text;
        case VALUE_PTR: return "pointer";
        case VALUE_OBJECT: return "object";
        case VALUE_REF: std::snprintf(text, sizeof text, "ref %08x %d", Value_RefType(&v), Value_RefIndex(&v)); return text;
        default: std::snprintf(text, sizeof text, "kind %u", Value_Kind(&v)); return text;
        }
    }

private:
    size_t StringChunk() const
    {
        try {
            return datafile::FindChunk(m_bytes, "STRG").offset;
        } catch (const std::invalid_argument&) {
            return 0;
        }
    }
    std::vector<uint8_t> m_bytes;
};

// try { body } catch (e) { return e }: a try record whose catch offset is
// the final "ret.v", which returns the exception value on top.
inline std::string TryCatch(const std::string& body)
{
    const std::string text = "push.i -1\nconv.i.v\npush.i CATCH\nconv.i.v\ncall.i @@try_hook@@ {imm=2}\npopz.v\n" + body +
                             "push.d 1.000000\nconv.d.v\nret.v\nret.v\n";
    qnlasm::Names names;
    names.bindAtLoad = true;
    std::string probe = text;
    probe.replace(probe.find("CATCH"), 5, "0");
    const int32_t catchAt = int32_t(qnlasm::Assemble(probe, names).code.size()) - 4;
    std::string result = text;
    result.replace(result.find("CATCH"), 5, std::to_string(catchAt));
    return result;
}

// A table row: a program and the outcome it must have.
struct ProgramCase {
    std::string program;
    std::string outcome;
};

inline std::ostream& operator<<(std::ostream& out, const ProgramCase& c) { return out << c.program; }
