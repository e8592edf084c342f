// The rollback built-ins' registration (the "Multiplayer.." group).
#pragma once

void Rollback_RegisterFunctions();
