// The miscellaneous built-in group.
#pragma once

// Registers the flex-panel built-ins, then the group's 115 built-ins.
void Misc_InitFunctions();
