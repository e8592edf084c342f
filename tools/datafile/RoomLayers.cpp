/*
 * Serializes a room's layers as a count, a table of offsets and then the records those offsets
 * lead to. Every table works in two passes: the first reserves a label per entry and writes its
 * offset, the second marks each label where its record begins. Control runs from the list to one
 * layer and then to the payload its type selects. Type 3 nests the same scheme once more for its
 * asset lists, so labels come from the file while bytes go to the one chunk.
 */
#include "datafile/RoomLayers.h"

namespace datafile {

namespace {

void WriteBackground(Chunk& chunk, const LayerBackground& b)
{
    // The second word is a constant 0 with no field behind it; it keeps the sprite index in the
    // third position.
    chunk.Bool32(b.visible).Bool32(false).I32(b.sprite).Bool32(b.htiled).Bool32(b.vtiled).Bool32(b.stretch).U32(b.colour);
    chunk.F32(b.imageIndex).F32(b.imageSpeed).I32(b.speedType);
}

// A list of placed assets (sprites, sequences) at its label.
void WritePlaced(DataFile& file, Chunk& chunk, Label list, const std::vector<LayerSprite>& placed)
{
    std::vector<Label> records;
    // Marking comes before the count because the list's offset must lead to the count word. An
    // empty list still writes its 0, so the offset has a target.
    chunk.Mark(list).U32(static_cast<uint32_t>(placed.size()));
    for (size_t i = 0; i < placed.size(); ++i) chunk.Offset(records.emplace_back(file.NewLabel()));
    for (size_t i = 0; i < placed.size(); ++i) {
        const LayerSprite& s = placed[i];
        chunk.Mark(records[i]).String(s.name).I32(s.sprite).I32(s.x).I32(s.y).F32(s.xscale).F32(s.yscale).U32(s.colour);
        chunk.F32(s.imageSpeed).I32(s.speedType).F32(s.imageIndex).F32(s.angle);
    }
}

// The five asset lists of a type-3 layer; the records follow their lists.
void WriteAssets(DataFile& file, Chunk& chunk, const LayerRecord& layer)
{
    // The five list labels are created and written up front, since the lists themselves lie
    // further on, at positions that depend on how long the earlier ones are.
    const Label tiles = file.NewLabel(), sprites = file.NewLabel(), sequences = file.NewLabel(), particles = file.NewLabel();
    const Label texts = file.NewLabel();
    chunk.Offset(tiles).Offset(sprites).Offset(sequences).Offset(particles).Offset(texts);
    std::vector<Label> records;
    chunk.Mark(tiles).U32(static_cast<uint32_t>(layer.tiles.size()));
    for (size_t i = 0; i < layer.tiles.size(); ++i) chunk.Offset(records.emplace_back(file.NewLabel()));
    for (size_t i = 0; i < layer.tiles.size(); ++i) {
        const LayerTile& t = layer.tiles[i];
        chunk.Mark(records[i]).I32(t.x).I32(t.y).I32(t.sprite).I32(t.left).I32(t.top).I32(t.width).I32(t.height).U32(0).U32(0);
        chunk.F32(t.xscale).F32(t.yscale).U32(t.colour);
    }
    WritePlaced(file, chunk, sprites, layer.sprites);
    WritePlaced(file, chunk, sequences, layer.sequences);
    // Clearing restarts the indices at 0 for the next list. With two tiles and one particle
    // system, records[0] would otherwise still be the first tile's label, and the system's own
    // label at index 2 would never be marked.
    records.clear();
    chunk.Mark(particles).U32(static_cast<uint32_t>(layer.particleSystems.size()));
    for (size_t i = 0; i < layer.particleSystems.size(); ++i) chunk.Offset(records.emplace_back(file.NewLabel()));
    for (size_t i = 0; i < layer.particleSystems.size(); ++i) {
        const LayerParticleSystem& p = layer.particleSystems[i];
        chunk.Mark(records[i]).String(p.name).I32(p.systemId).I32(p.asset).I32(p.x).I32(p.y).F32(p.xscale).F32(p.yscale).U32(p.colour);
        chunk.F32(p.angle);
    }
    records.clear();
    chunk.Mark(texts).U32(static_cast<uint32_t>(layer.texts.size()));
    for (size_t i = 0; i < layer.texts.size(); ++i) chunk.Offset(records.emplace_back(file.NewLabel()));
    for (size_t i = 0; i < layer.texts.size(); ++i) {
        const LayerText& t = layer.texts[i];
        chunk.Mark(records[i]).String(t.name).I32(t.x).I32(t.y).I32(t.font).F32(t.xscale).F32(t.yscale).F32(t.angle).U32(t.colour);
        chunk.F32(t.xorigin).F32(t.yorigin).String(t.text).U32(t.alignment).F32(t.charSpacing).F32(t.lineSpacing).F32(t.paragraphSpacing);
        chunk.F32(t.frameWidth).F32(t.frameHeight).Bool32(t.wrap).I32(t.wrapMode).I32(t.origin);
    }
}

void WriteLayer(DataFile& file, Chunk& chunk, const LayerRecord& layer)
{
    chunk.String(layer.name).I32(layer.id).I32(layer.type).I32(layer.depth).F32(layer.x).F32(layer.y).F32(layer.hspeed).F32(layer.vspeed);
    chunk.Bool32(layer.visible).Bool32(layer.effectEnabled);
    // An empty type name goes out as an absent string, not as a string of length zero. The
    // parameter count follows either way.
    if (layer.effectType.empty()) chunk.NoString();
    else chunk.String(layer.effectType);
    chunk.U32(static_cast<uint32_t>(layer.params.size()));
    for (const LayerEffectParam& p : layer.params) chunk.I32(p.type).String(p.name).String(p.value);
    // The payload has no tag or length of its own, so the type written above is what tells its
    // layout. Fields filled in for another type are silently left out.
    switch (layer.type) {
    case 1: WriteBackground(chunk, layer.background); break;
    case 2:
        chunk.I32(static_cast<int32_t>(layer.instances.size()));
        for (int32_t id : layer.instances) chunk.I32(id);
        break;
    case 3: WriteAssets(file, chunk, layer); break;
    case 4:
        // The packed cells are copied as they are, with no byte count and no check against width
        // and height; the caller must supply data that matches both.
        chunk.I32(layer.tileset).I32(layer.tilemapWidth).I32(layer.tilemapHeight);
        chunk.Bytes(layer.packedCells.data(), layer.packedCells.size());
        break;
    default: break;
    }
}

} // namespace

void RoomLayers_Write(DataFile& file, Chunk& chunk, const std::vector<LayerRecord>& layers)
{
    chunk.U32(static_cast<uint32_t>(layers.size()));
    std::vector<Label> records;
    for (size_t i = 0; i < layers.size(); ++i) chunk.Offset(records.emplace_back(file.NewLabel()));
    for (size_t i = 0; i < layers.size(); ++i) {
        chunk.Mark(records[i]);
        WriteLayer(file, chunk, layers[i]);
    }
}

} // namespace datafile
