/*
 * Writes a slot table, then for each present time line its name, its moments and their action
 * lists. Two levels of labels are used: one per time line and one per moment.
 */
#include "TimeLines.h"

#include "Objects.h"

namespace datafile {

Chunk& TimeLines_AddChunk(DataFile& file, const std::vector<std::optional<TimeLineRecord>>& timeLines)
{
    Chunk& chunk = file.Add("TMLN");
    chunk.U32(static_cast<uint32_t>(timeLines.size()));
    std::vector<Label> records;
    for (const auto& timeLine : timeLines) {
        // The -1 placeholder keeps records on the same index as timeLines.
        records.push_back(timeLine ? file.NewLabel() : -1);
        if (timeLine) chunk.Offset(records.back());
        else chunk.U32(0);
    }
    for (size_t i = 0; i < timeLines.size(); ++i) {
        if (!timeLines[i]) continue;
        const TimeLineRecord& t = *timeLines[i];
        chunk.Mark(records[i]).String(t.name).I32(static_cast<int32_t>(t.moments.size()));
        std::vector<Label> lists;
        // All the time and offset pairs come first, because a reader steps through them as one
        // array; the lists follow. Moments are written in the given order, without sorting.
        for (const TimeLineMoment& m : t.moments) {
            lists.push_back(file.NewLabel());
            chunk.I32(m.time).Offset(lists.back());
        }
        for (size_t k = 0; k < t.moments.size(); ++k) {
            chunk.Mark(lists[k]);
            Actions_WriteList(file, chunk, t.moments[k].codeIndex);
        }
    }
    return chunk;
}

} // namespace datafile
