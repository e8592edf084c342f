// The PSEM and PSYS chunks: particle emitter templates with their particle
// types, and particle-system assets.
//
// Both bodies: a u32 the readers skip, s32 count, one u32 record offset per
// record (0 for an empty slot). A PSEM record is 236 bytes: name, enabled,
// mode, number, relative, delay min, max and unit, interval min, max and
// unit, distribution, region shape, region centre x and y, width, height,
// an unread word, then the type: sprite, shape, frame, animate, stretch,
// random, three colours (alpha in the top byte), additive, life min and
// max, x and y scale, size x min, x max, y min, y max, x and y increments,
// x and y wiggles, speed min, max, increment and wiggle, gravity amount and
// direction, direction min, max, increment, wiggle, orientation min, max,
// increment, wiggle, orientation relative, death type and number, step type
// and number. A PSYS record: name, x and y origin, draw order (0 oldest
// first), global space, s32 count, then the emitter indices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace datafile {

struct EmitterRecord {
    std::string name = "emitter";
    bool enabled = true;
    int32_t mode = 0;
    float number = 1;
    bool relative = false;
    float delayMin = 0, delayMax = 0;
    int32_t delayUnit = 1;
    float intervalMin = 0, intervalMax = 0;
    int32_t intervalUnit = 1;
    int32_t distribution = 0, regionShape = 0;
    float centreX = 0, centreY = 0, width = 0, height = 0;
    int32_t sprite = -1, shape = 0;
    float frame = 0;
    bool animate = true, stretch = false, random = false;
    uint32_t colours[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    bool additive = false;
    float lifeMin = 100, lifeMax = 100;
    float xscale = 1, yscale = 1;
    float size[4] = {1, 1, 1, 1};
    float sizeIncrease[2] = {0, 0}, sizeWiggle[2] = {0, 0};
    float speed[4] = {0, 0, 0, 0};
    float gravityAmount = 0, gravityDirection = 270;
    float direction[4] = {0, 0, 0, 0};
    float orientation[4] = {0, 0, 0, 0};
    bool orientationRelative = false;
    int32_t deathType = 0, deathNumber = 0, stepType = 0, stepNumber = 0;
};

struct ParticleSystemRecord {
    std::string name = "system";
    int32_t xorigin = 0, yorigin = 0;
    int32_t drawOrder = 0;
    bool globalSpace = false;
    std::vector<int32_t> emitters;
};

Chunk& ParticleEmitters_AddChunk(DataFile& file, const std::vector<std::optional<EmitterRecord>>& emitters);
Chunk& ParticleSystems_AddChunk(DataFile& file, const std::vector<std::optional<ParticleSystemRecord>>& systems);

} // namespace datafile
