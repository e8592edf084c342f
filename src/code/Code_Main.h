// Calls from compiled code: the stack-trace frames that name the script call
// stack, and the calls into built-ins and scripts by index.
//
// Invariant: g_StackTraceHead is the innermost frame of the compiled
// functions running now (null between top-level calls). Every compiled
// function pushes its frame on entry and pops it on every exit, normal return
// or unwinding, through StackFrameGuard, so after a script exception is
// caught the head is the catching function's frame again.
#pragma once

#include <cstdint>

struct StackTraceFrame {
    StackTraceFrame* next;    // the caller's frame; null at the bottom
    const char* functionName; // borrowed static text
    int32_t line;             // the statement running; -1 marks a built-in frame
};

extern StackTraceFrame* g_StackTraceHead;
// Where readers find the head: the address the compiled module hands over.
extern StackTraceFrame** g_StackTraceHeadAddress;

inline void StackTrace_PushFrame(StackTraceFrame* frame, const char* name)
{
    frame->line = 0;
    frame->next = *g_StackTraceHeadAddress;
    frame->functionName = name;
    *g_StackTraceHeadAddress = frame;
}

inline void StackTrace_PopFrame(StackTraceFrame* frame) { *g_StackTraceHeadAddress = frame->next; }

// Pushes a frame for its scope and pops it however the scope is left.
class StackFrameGuard {
public:
    StackFrameGuard(const char* name, int32_t line)
    {
        StackTrace_PushFrame(&m_frame, name);
        m_frame.line = line;
    }
    ~StackFrameGuard() { StackTrace_PopFrame(&m_frame); }
    StackFrameGuard(const StackFrameGuard&) = delete;
    StackFrameGuard& operator=(const StackFrameGuard&) = delete;

    // Before each statement: the statement's source line.
    void Line(int32_t line) { m_frame.line = line; }

private:
    StackTraceFrame m_frame;
};

class CCode;
// The code object's code index (bit 31 cleared).
int32_t Code_GetIndex(const CCode* code);
