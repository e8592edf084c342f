// The physics built-ins (the "Physics.." group of the built-in table).
#pragma once

void Physics_InitFunctions();
