// The program makes the collector's globals before it reads any sprite:
// tests that make nine-slice settings do the same, so that the shared
// prototype is rooted like the program's.
#pragma once

#include "code/Code_Array.h"
#include "code/GC.h"
#include "code/ObjectBase.h"

inline void Test_EnsureCollectorGlobals()
{
    if (g_GlobalObject == nullptr) GC_CreateGlobals();
}
