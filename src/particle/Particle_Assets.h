// Particle-system assets: templates of systems read from the data file's
// "PSEM" (emitter templates, each with its particle type) and "PSYS" (the
// systems with their emitter lists) chunks, or made by scripts from a
// struct. A running system is made from one by Instantiate.
//
// Invariants: an asset's index is its position in the asset table and is
// never given out twice (an emptied entry stays empty); emitter templates
// are emitter records in their own table, reused once emptied; an asset
// owns the templates and types listed as its own (those of particle_add)
// and nothing of the data file's.
#pragma once

#include <cstdint>
#include <vector>

struct CLayerParticleElement;
struct CParticleEmitter;
struct RValue;

struct CParticleSystemAsset {
    char* name = nullptr; // owned
    int32_t xorigin = 0, yorigin = 0;
    int32_t newToOld = 0; // 0: oldest drawn first
    bool globalSpace = false;
    std::vector<int32_t> ownedEmitters;
    std::vector<int32_t> ownedTypes;
    int32_t index = -1;
    std::vector<int32_t> emitters; // template indices, in stored order

    // A running system made from the asset (the last template listed is
    // its emitter 0); -1 when the layer or room is missing.
    int32_t Instantiate(int32_t layerId, bool persistent, CLayerParticleElement* element, int32_t id) const;
};

// The chunk readers: every count, offset, record and text is checked
// against the chunk and the file; a damaged chunk fails the load.
bool ParticleEmitterAsset_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize);
bool ParticleSystemAsset_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize);
// Frees both tables (the load's start and shutdown).
void ParticleAsset_FreeAll();

CParticleSystemAsset* ParticleSystemAsset_Get(int32_t index);
bool ParticleSystemAsset_Exists(int32_t index);
int32_t ParticleSystemAsset_Count();
// The asset's name, or null when there is no such asset or it has no name
// (particle_add makes its assets without one).
const char* ParticleSystemAsset_GetName(int32_t index);
// The index of the first asset of that name, or -1.
int32_t ParticleSystemAsset_Find(const char* name);
CParticleEmitter* ParticleEmitterAsset_Get(int32_t index);

// part_particles_burst: every enabled template of the asset emits once
// into the system, offset by (x, y).
void ParticleSystem_BurstAsset(int32_t system, float x, float y, int32_t asset);

// particle_add: a new asset from the struct; raises the first bad key's
// error after releasing what it made.
int32_t ParticleAsset_AddFromStruct(const RValue* value);
// particle_delete.
void ParticleAsset_Delete(int32_t index);
// The info struct of a running system or of an asset; the result stays
// as it is when the system or asset is gone.
void ParticleAsset_GetInfo(RValue& result, int32_t index, bool runningSystem);
