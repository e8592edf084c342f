/*
 * Keeps a table of paths and their names in two parallel vectors, filled from a data chunk or
 * grown by later calls. Slots are appended and emptied but not taken out one by one, so an index
 * keeps its meaning until the table is freed or loaded again. Path_Get turns a bad index or an
 * empty slot into null, and its callers here test for that.
 */
#include "path/Path_Main.h"

#include <cstdio>
#include <cstring>

#include "base/DataSpan.h"
#include "code/Code_Error.h"
#include "path/Path_Class.h"
#include "platform/MemoryManager.h"
#include "form/Form_Data.h"

namespace {

std::vector<CPath*> s_paths;
std::vector<char*> s_names;

constexpr uint32_t kRecordHeaderBytes = 20;
constexpr uint32_t kPointBytes = 12;

// The sum is done in 64 bits: an offset of 0xFFFFFFF0 plus 20 would wrap to 4 in 32 bits and pass.
bool Inside(int64_t fileSize, uint64_t offset, uint64_t bytes) { return offset + bytes <= uint64_t(fileSize); }

bool InRange(int32_t index) { return index >= 0 && index < Path_Count(); }

char* NewPathName(int32_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "__newpath%d", index);
    return MemoryManager_StrDup(name);
}

// Appends a slot; the capacity grows by half, or to ten past the count
// when half is still too small.
int32_t AppendSlot(CPath* path, char* name, bool exactGrowth)
{
    const size_t count = s_paths.size() + 1;
    if (count > s_paths.capacity()) {
        // A capacity of 10 grows to 15 for the eleventh slot, and an empty table to 11 for its
        // first; exactGrowth reserves just the one slot needed.
        const size_t grown = exactGrowth ? count : (s_paths.capacity() * 3 / 2 >= count ? s_paths.capacity() * 3 / 2 : count + 10);
        s_paths.reserve(grown);
        s_names.reserve(grown);
    }
    s_paths.push_back(path);
    s_names.push_back(name);
    return int32_t(count) - 1;
}

void DeleteSlot(size_t index)
{
    // The slot stays as a gap, so the indices after it do not shift.
    delete s_paths[index];
    s_paths[index] = nullptr;
    MEM_FREE(s_names[index]);
    s_names[index] = nullptr;
}

bool FailRecord(uint32_t slot, const char* what)
{
    Error_FailLoad("Error on load\nPath %u: %s lies outside the data file\n", slot, what);
    return false;
}

} // namespace

bool Path_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize)
{
    Path_FreeAll();
    if (length < 4) return true;
    const uint32_t count = ReadU32(chunk);
    // Dividing the length avoids an overflow in 4 * count: a chunk of 12 bytes has room for 2
    // offsets.
    if (count > (length - 4) / 4) return Runner_FailChunkCount("PATH", count, "paths", length);
    s_paths.assign(count, nullptr);
    s_names.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * i);
        if (at == 0) continue;
        if (!Inside(fileSize, at, kRecordHeaderBytes)) return FailRecord(i, "the path record");
        const uint8_t* record = dataFile + at;
        const uint32_t points = ReadU32(record + 16);
        // Tested before the vector is sized, so a damaged point count fails here and does not ask
        // for the memory.
        if (!Inside(fileSize, uint64_t(at) + kRecordHeaderBytes, uint64_t(points) * kPointBytes)) return FailRecord(i, "the point list");
        const uint32_t nameAt = ReadU32(record);
        const char* name = nameAt == 0 ? "" : Runner_GetString(nameAt);
        if (name == nullptr) return FailRecord(i, "the name");
        std::vector<PathPoint> controls(points);
        // PathPoint has to stay three packed floats, 12 bytes, because the file's bytes are copied
        // straight over it.
        if (points > 0) std::memcpy(controls.data(), record + kRecordHeaderBytes, size_t(points) * kPointBytes);
        // Created only after the checks on the record, so no failed return leaks it.
        auto* path = new CPath;
        path->LoadFromChunk(int32_t(ReadU32(record + 4)), ReadU32(record + 8) != 0, int32_t(ReadU32(record + 12)), controls.data(),
                            int32_t(points));
        s_paths[i] = path;
        s_names[i] = MemoryManager_StrDup(name);
    }
    return true;
}

int32_t Path_Add()
{
    const int32_t index = int32_t(s_paths.size());
    return AppendSlot(new CPath, NewPathName(index), false);
}

int32_t Path_Duplicate(int32_t index)
{
    const CPath* source = Path_Get(index);
    if (source == nullptr) return -1;
    auto* copy = new CPath;
    copy->Assign(source);
    return AppendSlot(copy, NewPathName(Path_Count()), true);
}

bool Path_Assign(int32_t target, int32_t source)
{
    const CPath* from = Path_Get(source);
    // A missing source fails silently, even when target and source are the same index; the
    // self-assignment error needs a live path.
    if (from == nullptr || !InRange(target)) return false;
    if (target == source) {
        RaiseScriptError("ERROR: Can not assign a path to itself!");
        return false;
    }
    // An empty slot in range is filled and gets an empty name; a live target keeps its own name.
    if (s_paths[size_t(target)] == nullptr) {
        s_paths[size_t(target)] = new CPath;
        s_names[size_t(target)] = MemoryManager_StrDup("");
    }
    s_paths[size_t(target)]->Assign(from);
    return true;
}

bool Path_Delete(int32_t index)
{
    if (Path_Get(index) == nullptr) return false;
    DeleteSlot(size_t(index));
    return true;
}

CPath* Path_Get(int32_t index) { return InRange(index) ? s_paths[size_t(index)] : nullptr; }

bool Path_Exists(int32_t index) { return Path_Get(index) != nullptr; }

int32_t Path_Count() { return int32_t(s_paths.size()); }

const char* Path_GetName(int32_t index) { return Path_Exists(index) ? s_names[size_t(index)] : "<undefined>"; }

int32_t Path_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (size_t i = 0; i < s_paths.size(); ++i) {
        // The lowest index wins when two paths share a name.
        if (s_paths[i] != nullptr && std::strcmp(s_names[i], name) == 0) return int32_t(i);
    }
    return -1;
}

void Path_ListIndices(std::vector<int32_t>* out)
{
    out->clear();
    for (size_t i = 0; i < s_paths.size(); ++i) {
        if (s_paths[i] != nullptr) out->push_back(int32_t(i));
    }
}

int32_t Path_CountLive()
{
    int32_t live = 0;
    for (const CPath* path : s_paths) live += path != nullptr ? 1 : 0;
    return live;
}

void Path_FreeAll()
{
    for (size_t i = 0; i < s_paths.size(); ++i) DeleteSlot(i);
    s_paths.clear();
    s_names.clear();
}

void Path_ResetTable()
{
    Path_FreeAll();
    // Path_FreeAll leaves the vectors their capacity; the swap drops that too.
    std::vector<CPath*>().swap(s_paths);
    std::vector<char*>().swap(s_names);
}
