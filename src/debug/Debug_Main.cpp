#include "debug/Debug_Main.h"

bool Debug_IsConnected() { return false; }

CInstance* Debug_WatchInstance = nullptr;

float g_FpsReal = 0;
