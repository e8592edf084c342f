#include "extension/Extension_Main.h"
#include "extension/Extension_GuiSize.h"

// No extension package is loaded by this runtime yet, so no index names a
// function.
const char* Extension_GetFunctionName(int32_t) { return nullptr; }

int32_t Extension_FindFunction(const char*) { return -1; }

GuiSizeSettings g_GuiSize;
