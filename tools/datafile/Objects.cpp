/*
 * Writes the OBJT chunk: a slot table, then one record per present object with its physics block
 * and event lists. Offset tables are nested three deep, from objects to event types to events, and
 * each table is written whole before the data it points at. Every event ends in an action list of
 * its own, which carries the code index.
 */
#include "Objects.h"

namespace datafile {

namespace {

// Types run from 0 to 14; an event with another type matches no list and is not written.
constexpr int32_t kEventTypeCount = 15;
constexpr size_t kActionCodeOffset = 32;

void WritePhysics(Chunk& chunk, const ObjectPhysics& p, int32_t formatVersion)
{
    chunk.Bool32(p.usesPhysics).Bool32(p.sensor).I32(p.shape).F32(p.density).F32(p.restitution).I32(p.group);
    // The vertex count closes the common part, but the vertices come last, so from version 9 three
    // more words stand between the two. The block before the vertices is 36 bytes up to version 8
    // and 48 from version 9.
    chunk.F32(p.linearDamping).F32(p.angularDamping).I32(static_cast<int32_t>(p.vertices.size()));
    if (formatVersion >= 9) chunk.F32(p.friction).Bool32(p.awake).Bool32(p.kinematic);
    for (const auto& [x, y] : p.vertices) chunk.F32(x).F32(y);
}

void WriteEventLists(DataFile& file, Chunk& chunk, const std::vector<ObjectEvent>& events)
{
    std::vector<Label> lists;
    chunk.I32(kEventTypeCount);
    for (int32_t t = 0; t < kEventTypeCount; ++t) {
        lists.push_back(file.NewLabel());
        chunk.Offset(lists.back());
    }
    // A type without events still gets a list with count 0, so each offset in the type table has a
    // target. Within a type, events keep their input order.
    for (int32_t t = 0; t < kEventTypeCount; ++t) {
        std::vector<const ObjectEvent*> ofType;
        for (const ObjectEvent& e : events)
            if (e.type == t) ofType.push_back(&e);
        chunk.Mark(lists[t]).I32(static_cast<int32_t>(ofType.size()));
        std::vector<Label> entries;
        for (size_t i = 0; i < ofType.size(); ++i) {
            entries.push_back(file.NewLabel());
            chunk.Offset(entries.back());
        }
        for (size_t i = 0; i < ofType.size(); ++i) {
            chunk.Mark(entries[i]).I32(ofType[i]->number);
            // The action count must directly follow the event number, as both belong to the same
            // entry.
            Actions_WriteList(file, chunk, ofType[i]->codeIndex);
        }
    }
}

} // namespace

void Actions_WriteList(DataFile& file, Chunk& chunk, int32_t codeIndex)
{
    const Label action = file.NewLabel();
    chunk.I32(1).Offset(action);
    // The record starts right after its offset word and takes 32 + 4 + 8 = 44 bytes, all zero
    // except for the code index.
    chunk.Mark(action).Zeros(kActionCodeOffset).I32(codeIndex).Zeros(8);
}

Chunk& Objects_AddChunk(DataFile& file, const std::vector<std::optional<ObjectRecord>>& objects, int32_t formatVersion)
{
    Chunk& chunk = file.Add("OBJT");
    chunk.U32(static_cast<uint32_t>(objects.size()));
    std::vector<Label> records;
    for (const auto& object : objects) {
        if (!object) {
            chunk.U32(0);
            // Keeps records in step with objects; this label is neither marked nor written.
            records.push_back(-1);
            continue;
        }
        records.push_back(file.NewLabel());
        chunk.Offset(records.back());
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i]) continue;
        const ObjectRecord& o = *objects[i];
        chunk.Mark(records[i]);
        if (o.name) chunk.String(*o.name);
        else chunk.NoString();
        chunk.I32(o.sprite).Bool32(o.visible).Bool32(o.managed).Bool32(o.solid).I32(o.depth).Bool32(o.persistent);
        chunk.I32(o.parent).I32(o.mask);
        if (formatVersion >= 6) WritePhysics(chunk, o.physics, formatVersion);
        WriteEventLists(file, chunk, o.events);
    }
    return chunk;
}

} // namespace datafile
