#include "Rooms.h"

namespace datafile {

namespace {

constexpr size_t kUnreadAfterPersistent = 8;
constexpr size_t kPhysics = 32; // offsets 60 to 92, physics off
constexpr int32_t kViewCount = 8;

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
    chunk.Zeros(kUnreadAfterPersistent).I32(room.creationCode).U16(0).U16(static_cast<uint16_t>(room.version));
    chunk.Offset(backgrounds).Offset(views).Offset(instances).Offset(tiles);
    if (room.creationOrder) chunk.Offset(order);
    else chunk.U32(0);
    chunk.Zeros(kPhysics).U32(0).U32(0); // no layers, no sequences

    chunk.Mark(backgrounds).U32(0);
    chunk.Mark(tiles).U32(0);
    std::vector<Label> viewRecords;
    chunk.Mark(views).I32(kViewCount);
    for (int32_t v = 0; v < kViewCount; ++v) {
        viewRecords.push_back(file.NewLabel());
        chunk.Offset(viewRecords.back());
    }
    for (const Label view : viewRecords) chunk.Mark(view).Zeros(56);
    std::vector<Label> records;
    chunk.Mark(instances).U32(static_cast<uint32_t>(room.instances.size()));
    for (size_t i = 0; i < room.instances.size(); ++i) {
        records.push_back(file.NewLabel());
        chunk.Offset(records.back());
    }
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
