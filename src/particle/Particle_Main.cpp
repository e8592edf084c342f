#include "particle/Particle_Main.h"

// No system is made before the particle module runs: the table is empty.
CParticleSystem* ParticleSystem_Find(int32_t) { return nullptr; }

void ParticleSystem_Draw(int32_t id, uint32_t, float)
{
    // A system that does not exist has no particles to draw.
    (void)ParticleSystem_Find(id);
}
