// The physics built-ins (the "Physics.." group of the built-in table).
#pragma once

void Physics_InitFunctions();
// The particle rows, registered in their place by Physics_InitFunctions.
void Physics_AddParticleFunctions();
