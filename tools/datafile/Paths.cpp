/*
 * Builds the PATH chunk by handing a table writer a callback that lays out one path, its points
 * stored inline behind their count rather than through offsets.
 */
#include "datafile/Paths.h"

namespace datafile {

Chunk& Paths_AddChunk(DataFile& file, const std::vector<std::optional<PathRecord>>& paths)
{
    Chunk& chunk = file.Add("PATH");
    chunk.U32(static_cast<uint32_t>(paths.size()));
    WriteRecordTable(file, chunk, paths, [&chunk](const PathRecord& path) {
        chunk.String(path.name).I32(path.kind).Bool32(path.closed).I32(path.precision);
        chunk.U32(static_cast<uint32_t>(path.points.size()));
        for (const PathPointRecord& p : path.points) chunk.F32(p.x).F32(p.y).F32(p.speed);
    });
    return chunk;
}

} // namespace datafile
