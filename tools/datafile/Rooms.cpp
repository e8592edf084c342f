/*
 * Builds the ROOM chunk: a table with one slot per room, then a fixed-size record for each room
 * present, followed by the lists it points to. The record's offsets are written through labels
 * before their lists exist, so the lists may follow in a different order from their offsets. Each
 * label whose offset is written must later be marked exactly once, which is why optional parts are
 * tested by the same condition in both places.
 */
#include "Rooms.h"

namespace datafile {

namespace {

constexpr size_t kUnreadAfterPersistent = 8;
constexpr size_t kUnreadPhysics = 16; // offsets 64 to 80

void WriteView(Chunk& chunk, const RoomView& v)
{
    chunk.Bool32(v.visible).I32(v.x).I32(v.y).I32(v.width).I32(v.height).I32(v.portX).I32(v.portY).I32(v.portWidth).I32(v.portHeight);
    chunk.I32(v.borderH).I32(v.borderV).I32(v.speedH).I32(v.speedV).I32(v.object);
}

// A list of count entries, each pointing at a 4-byte record of zeros.
void WriteDummyList(DataFile& file, Chunk& chunk, Label list, uint32_t count)
{
    // A count of 2 gives the count word, two offsets and two zero words, 20 bytes in all; a count
    // of 0 leaves just the count.
    chunk.Mark(list).U32(count);
    std::vector<Label> entries;
    for (uint32_t i = 0; i < count; ++i) {
        entries.push_back(file.NewLabel());
        chunk.Offset(entries.back());
    }
    for (const Label entry : entries) chunk.Mark(entry).U32(0);
}

// Keeps the word in place when the part is absent, so the fields after it stay at their fixed
// positions.
Chunk& OptionalOffset(Chunk& chunk, bool present, Label label) { return present ? chunk.Offset(label) : chunk.U32(0); }

void WriteInstance(Chunk& chunk, const RoomInstance& i)
{
    chunk.I32(i.x).I32(i.y).I32(i.objectIndex).I32(i.id).I32(i.creationCode).F32(i.xscale).F32(i.yscale);
    chunk.F32(i.imageSpeed).I32(i.imageIndex).U32(i.colour).F32(i.angle).I32(i.preCreationCode);
}

void WriteRecord(DataFile& file, Chunk& chunk, const RoomRecord& room)
{
    const Label backgrounds = file.NewLabel(), views = file.NewLabel(), instances = file.NewLabel(), tiles = file.NewLabel();
    const Label order = file.NewLabel();
    chunk.String(room.name).NoString().I32(room.width).I32(room.height).I32(room.speed).Bool32(room.persistent);
    const Label layers = file.NewLabel(), sequences = file.NewLabel();
    // The flags and version are 16 bits each and share one word, which keeps the creation code at
    // offset 32 and the first list offset at 40.
    chunk.Zeros(kUnreadAfterPersistent).I32(room.creationCode).U16(room.flags).U16(static_cast<uint16_t>(room.version));
    chunk.Offset(backgrounds).Offset(views).Offset(instances).Offset(tiles);
    // An order that is set but empty gets a real offset to a count of 0, while an unset one gets
    // offset 0 and no list.
    OptionalOffset(chunk, room.creationOrder.has_value(), order);
    chunk.Bool32(room.physics.enabled).Zeros(kUnreadPhysics);
    chunk.F32(room.physics.gravityX).F32(room.physics.gravityY).F32(room.physics.pixelsToMetres);
    OptionalOffset(chunk, room.layerList, layers);
    OptionalOffset(chunk, room.sequences.has_value(), sequences);

    WriteDummyList(file, chunk, backgrounds, room.backgroundCount);
    WriteDummyList(file, chunk, tiles, room.tileCount);
    std::vector<Label> viewRecords;
    chunk.Mark(views).U32(static_cast<uint32_t>(room.views.size()));
    for (size_t v = 0; v < room.views.size(); ++v) {
        viewRecords.push_back(file.NewLabel());
        chunk.Offset(viewRecords.back());
    }
    for (size_t v = 0; v < room.views.size(); ++v) {
        chunk.Mark(viewRecords[v]);
        WriteView(chunk, room.views[v]);
    }
    // The flag decides here, not the vector: layers given without it are not written, and the flag
    // with no layers yields an empty list.
    if (room.layerList) {
        chunk.Mark(layers);
        RoomLayers_Write(file, chunk, room.layers);
    }
    if (room.sequences) {
        chunk.Mark(sequences).U32(static_cast<uint32_t>(room.sequences->size()));
        for (int32_t index : *room.sequences) chunk.I32(index);
    }
    std::vector<Label> records;
    chunk.Mark(instances).U32(static_cast<uint32_t>(room.instances.size()));
    for (size_t i = 0; i < room.instances.size(); ++i) {
        records.push_back(file.NewLabel());
        chunk.Offset(records.back());
    }
    // Records start only after the whole offset table, so the table stays contiguous behind its
    // count.
    for (size_t i = 0; i < room.instances.size(); ++i) {
        chunk.Mark(records[i]);
        WriteInstance(chunk, room.instances[i]);
    }
    if (room.creationOrder) {
        chunk.Mark(order).U32(static_cast<uint32_t>(room.creationOrder->size()));
        for (int32_t id : *room.creationOrder) chunk.I32(id);
    }
}

} // namespace

Chunk& Rooms_AddChunk(DataFile& file, const std::vector<std::optional<RoomRecord>>& rooms)
{
    Chunk& chunk = file.Add("ROOM");
    chunk.U32(static_cast<uint32_t>(rooms.size()));
    std::vector<Label> records;
    for (const auto& room : rooms) {
        // The -1 is a filler for an empty slot. It keeps records parallel to rooms, so index i
        // means the same room in both loops, and it is never marked or written as an offset.
        records.push_back(room ? file.NewLabel() : -1);
        if (room) chunk.Offset(records.back());
        else chunk.U32(0);
    }
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (!rooms[i]) continue;
        chunk.Mark(records[i]);
        WriteRecord(file, chunk, *rooms[i]);
    }
    return chunk;
}

} // namespace datafile
