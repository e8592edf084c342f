// The registration of the particle built-ins (the "Particle.." group).
#pragma once

// Registers the part_type_, part_system_, part_particles_ and part_emitter_
// built-ins, the particle-asset built-ins and the simple effects, in their
// fixed order.
void Particle_InitFunctions();
