#include "code/CompiledModule.h"

CompiledModuleInfo* g_CompiledModule = nullptr;

bool CompiledModule_CheckCodeIndex(int32_t) { return true; }
