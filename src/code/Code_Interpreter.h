// What the runtime borrows from the bytecode interpreter: running a code
// object with its locals, the code it is running, and the try records and
// handler search of its frames.
//
// The interpreter registers these once it exists; until then
// g_InterpreterHooks is null, no interpreter context ever runs, a try hook
// finds no frame and every exception goes straight to the host.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

class CCode;
class ZBObjectBase;

// A protected region of an interpreter frame (from the memory manager);
// the frame's records form a stack, innermost first.
struct TryRecord {
    TryRecord* outer;
    CInstance* self; // the instances current when the region began
    CInstance* other;
    int32_t stackOffset;   // value-stack position to restore, from the stack base
    int32_t catchOffset;   // byte offset of the catch handler, -1 for none
    int32_t finallyOffset; // byte offset of the finally handler, -1 for none
    int32_t argCount;
    int32_t argsOffset; // the frame's argument base minus the stack base
    int32_t rootDepth;  // the collector root-stack depth minus 1
};

struct InterpreterHooks {
    void (*run)(CCode* code, CInstance* self, CInstance* other, RValue& result, ZBObjectBase* locals, int32_t argc, RValue* args,
                ZBObjectBase* arguments);
    // The code the innermost context runs; null when none runs.
    CCode* (*runningCode)();
    // The innermost frame's try-record head into *head; false when no
    // context runs.
    bool (*readTryHead)(TryRecord** head);
    // Makes record the innermost frame's try-record head.
    void (*writeTryHead)(TryRecord* head);
    // stackOffset, argCount, argsOffset and rootDepth from the running
    // context; false (the error raised) when a handler offset the record
    // holds is no instruction of the running code.
    bool (*fillTryRecord)(TryRecord* record);
    void (*setSelfOther)(CInstance* self, CInstance* other);
    // Pops frames outwards to the innermost try record with a handler and
    // sets the resume state and g_ExceptionUnwinding; false, with the
    // current context put back, when no context has one.
    bool (*unwindToHandler)();
    // Forgets the catching context.
    void (*clearCatch)();
};

extern const InterpreterHooks* g_InterpreterHooks;
