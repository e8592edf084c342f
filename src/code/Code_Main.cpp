#include "code/Code_Main.h"

StackTraceFrame* g_StackTraceHead = nullptr;
StackTraceFrame** g_StackTraceHeadAddress = &g_StackTraceHead;

int32_t Code_GetIndex(const CCode*) { return 0; }
