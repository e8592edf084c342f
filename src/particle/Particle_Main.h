// Particle systems: what the drawing of layers reads of them.
//
// Least form until particle systems are made and stepped: the table of
// systems the layer elements name, each with whether its layer draws it and
// the world matrix it is drawn with. Nothing adds systems to it yet, so a
// particle-system element finds none and draws nothing.
#pragma once

#include <cstdint>

struct CParticleSystem {
    int32_t id = -1;
    bool drawnByLayer = true;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// The system with the id, or null.
CParticleSystem* ParticleSystem_Find(int32_t id);
// Draws the system's particles with the colour (0xBBGGRR) and alpha laid
// over their own.
void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha);
