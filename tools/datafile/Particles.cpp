/*
 * Writes the particle emitter chunk PSEM and the particle system chunk PSYS. Both follow the same
 * path: WriteCount puts down the two opening words, then WriteRecordTable writes the offsets and
 * calls back for each present record. Systems refer to emitters by plain index, not by offset, so
 * the two chunks can be built independently.
 */
#include "datafile/Particles.h"

namespace datafile {

namespace {

// Both chunks open with a word the reader skips before the count.
template <typename Record> void WriteCount(Chunk& chunk, const std::vector<std::optional<Record>>& records)
{
    // Absent records are counted as well, since each keeps a zero word in the offset table.
    chunk.U32(0).I32(static_cast<int32_t>(records.size()));
}

void WriteEmitter(Chunk& chunk, const EmitterRecord& e)
{
    chunk.String(e.name).Bool32(e.enabled).I32(e.mode).F32(e.number).Bool32(e.relative);
    chunk.F32(e.delayMin).F32(e.delayMax).I32(e.delayUnit).F32(e.intervalMin).F32(e.intervalMax).I32(e.intervalUnit);
    // The zero word after the height is part of the record; without it the sprite and all later
    // fields would move up by four bytes.
    chunk.I32(e.distribution).I32(e.regionShape).F32(e.centreX).F32(e.centreY).F32(e.width).F32(e.height).U32(0);
    chunk.I32(e.sprite).I32(e.shape).F32(e.frame).Bool32(e.animate).Bool32(e.stretch).Bool32(e.random);
    chunk.U32(e.colours[0]).U32(e.colours[1]).U32(e.colours[2]).Bool32(e.additive).F32(e.lifeMin).F32(e.lifeMax).F32(e.xscale).F32(e.yscale);
    // The loop writes as many floats as the array holds, so resizing such an array changes the
    // record layout.
    for (float v : e.size) chunk.F32(v);
    // Both increases come before both wiggles; the pairs are not interleaved.
    chunk.F32(e.sizeIncrease[0]).F32(e.sizeIncrease[1]).F32(e.sizeWiggle[0]).F32(e.sizeWiggle[1]);
    for (float v : e.speed) chunk.F32(v);
    chunk.F32(e.gravityAmount).F32(e.gravityDirection);
    for (float v : e.direction) chunk.F32(v);
    for (float v : e.orientation) chunk.F32(v);
    chunk.Bool32(e.orientationRelative).I32(e.deathType).I32(e.deathNumber).I32(e.stepType).I32(e.stepNumber);
}

} // namespace

Chunk& ParticleEmitters_AddChunk(DataFile& file, const std::vector<std::optional<EmitterRecord>>& emitters)
{
    Chunk& chunk = file.Add("PSEM");
    WriteCount(chunk, emitters);
    WriteRecordTable(file, chunk, emitters, [&chunk](const EmitterRecord& e) { WriteEmitter(chunk, e); });
    return chunk;
}

Chunk& ParticleSystems_AddChunk(DataFile& file, const std::vector<std::optional<ParticleSystemRecord>>& systems)
{
    Chunk& chunk = file.Add("PSYS");
    WriteCount(chunk, systems);
    WriteRecordTable(file, chunk, systems, [&chunk](const ParticleSystemRecord& s) {
        chunk.String(s.name).I32(s.xorigin).I32(s.yorigin).I32(s.drawOrder).Bool32(s.globalSpace);
        // The indices sit inside the record behind their count: emitters 3 and 5 give the words 2,
        // 3, 5. Records may differ in length because each is found through its offset.
        chunk.I32(static_cast<int32_t>(s.emitters.size()));
        for (int32_t index : s.emitters) chunk.I32(index);
    });
    return chunk;
}

} // namespace datafile
