/*
 * Writes a table of shaders in three passes: the offsets, the records, then the blobs. Labels join
 * the passes, since an offset is written before the place it points to is marked.
 */
#include "datafile/Shaders.h"

namespace datafile {

Chunk& Shaders_AddChunk(DataFile& file, const std::vector<ShaderRecord>& shaders)
{
    Chunk& chunk = file.Add("SHDR");
    chunk.U32(uint32_t(shaders.size()));
    std::vector<Label> records;
    for (const ShaderRecord& s : shaders) {
        // An empty slot takes a label too, neither marked nor used, so that records[i] stays in
        // step with shaders[i].
        records.push_back(file.NewLabel());
        if (s.empty)
            chunk.U32(0);
        else
            chunk.Offset(records.back());
    }
    struct Blob {
        Label label;
        // Points into the caller's records, so they must not change before the last loop has
        // written the bytes.
        const std::vector<uint8_t>* bytes;
    };
    std::vector<Blob> blobs;
    auto blobRef = [&](const std::vector<uint8_t>& bytes) {
        if (bytes.empty()) return void(chunk.U32(0));
        blobs.push_back({file.NewLabel(), &bytes});
        chunk.Offset(blobs.back().label);
    };
    for (size_t i = 0; i < shaders.size(); ++i) {
        const ShaderRecord& s = shaders[i];
        if (s.empty) continue;
        chunk.Mark(records[i]).String(s.name).U32(s.kind);
        for (int t = 0; t < 6; ++t) chunk.U32(0);
        blobRef(s.vertexBlob);
        blobRef(s.pixelBlob);
        chunk.U32(uint32_t(s.attributes.size()));
        for (const std::string& a : s.attributes) chunk.String(a);
    }
    for (const Blob& b : blobs) chunk.Align(4).Mark(b.label).Bytes(b.bytes->data(), b.bytes->size());
    return chunk;
}

} // namespace datafile
