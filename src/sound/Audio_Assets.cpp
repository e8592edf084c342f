#include "sound/Audio_Assets.h"

#include <cstring>
#include <string>

#include "base/DataSpan.h"
#include "code/Code_Args.h"
#include "io/LoadSave.h"
#include "form/Form_Data.h"
#include "sound/Audio_Forward.h"
#include "zbal/AudioAsset.h"
#include "zbal/AudioGroup.h"
#include "zbal/ZBAL_Queue.h"

std::unordered_set<int32_t> g_VerifiedStreamIds;

namespace {

constexpr uint32_t kSoundRecordBytes = 40;
constexpr uint32_t kGroupRecordBytes = 8;
constexpr int32_t kBundleFileKind = 100;
constexpr int32_t kBundlePathBytes = 1024;

// An empty slot still takes its id, so the later slots keep theirs.
constexpr AudioAssetDesc kUnusedSound = {"unused", nullptr, 104, 1.0f, -1, -1, -1.0f};

// While the data file loads no script runs that could catch a raised error,
// so the readers' reports stay warnings.
class LoadTimeReports {
public:
    LoadTimeReports() : m_throwOnError(g_AudioThrowOnError) { g_AudioThrowOnError = false; }
    ~LoadTimeReports() { g_AudioThrowOnError = m_throwOnError; }
    LoadTimeReports(const LoadTimeReports&) = delete;
    LoadTimeReports& operator=(const LoadTimeReports&) = delete;

private:
    bool m_throwOnError;
};

// A chunk's u32 table, read with audio on and its reports only warning:
// `read` gets the entries and their count. False with audio off, and after
// the load error for a table that runs past the chunk.
template <typename Read> bool ReadChunkTable(const char* tag, const char* what, const uint8_t* chunk, uint32_t length, Read read)
{
    if (g_NoAudio) return false;
    const uint32_t count = length >= 4 ? ReadU32(chunk) : 0;
    if (length >= 4 && count > (length - 4) / 4) return Runner_FailChunkCount(tag, count, what, length);
    const LoadTimeReports reports;
    read(chunk + 4, count);
    return true;
}

// Entry i of a table: the offset of its record, or 0 (an empty slot) when
// the record does not lie inside the file.
uint32_t RecordAt(const CDataSpan& file, const uint8_t* table, uint32_t i, uint32_t recordBytes)
{
    const uint32_t at = ReadU32(table + 4 * i);
    return file.Holds(at, recordBytes) ? at : 0;
}

// A data image, {u32 length, the bytes}, whole inside the file; else none.
const uint8_t* ImageAt(const CDataSpan& file, uint32_t at)
{
    if (!file.Holds(at, 4) || !file.Holds(at, 4 + uint64_t(file.U32(at)))) return nullptr;
    return file.At(at);
}

float F32At(const uint8_t* at)
{
    float value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// A sound of a bundle file streams from the file's full path inside the
// bundle (written into `path`); a name that has none is no path.
AudioAssetDesc DescribeSound(const uint8_t* record, char (&path)[kBundlePathBytes])
{
    AudioAssetDesc sound = {Runner_GetString(ReadU32(record)), nullptr, ReadI32(record + 4), F32At(record + 20),
                            ReadI32(record + 28),               ReadI32(record + 32), F32At(record + 36)};
    if (sound.kind == kBundleFileKind && LoadSave_BundlePath(path, kBundlePathBytes, Runner_GetString(ReadU32(record + 12))) == 0 && path[0] != 0)
        sound.fileName = path;
    return sound;
}

// A save-area file overrides the bundle's of the same name; empty when
// neither has it.
std::string StreamPath(const char* name)
{
    if (LoadSave_SaveFileExists(name)) return LoadSave_SavePath(name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_BundlePath(name);
    return {};
}

} // namespace

bool Audio_LoadSounds(const uint8_t* chunk, uint32_t length, const uint8_t* file, int64_t fileSize)
{
    const CDataSpan span(file, fileSize);
    return ReadChunkTable("SOND", "sounds", chunk, length, [&span](const uint8_t* table, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = RecordAt(span, table, i, kSoundRecordBytes);
            char path[kBundlePathBytes];
            const AudioAssetDesc sound = at != 0 ? DescribeSound(span.At(at), path) : kUnusedSound;
            int32_t index = -1;
            Audio_CheckResult(ZBAL_AudioCreate(&sound, &index));
        }
    });
}

bool Audio_LoadGroups(const uint8_t* chunk, uint32_t length, const uint8_t* file, int64_t fileSize)
{
    const CDataSpan span(file, fileSize);
    return ReadChunkTable("AGRP", "audio groups", chunk, length, [&span](const uint8_t* table, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = RecordAt(span, table, i, kGroupRecordBytes);
            const char* name = at != 0 ? Runner_GetString(span.U32(at)) : "unused";
            const char* fileName = at != 0 ? Runner_GetString(span.U32(at + 4)) : "unused.dat";
            int32_t group = -1;
            Audio_CheckResult(ZBAL_GroupCreate(name, fileName, &group));
        }
    });
}

bool Audio_LoadAudioData(const uint8_t* chunk, uint32_t length, const uint8_t* file, int64_t fileSize, int32_t group)
{
    return ReadChunkTable("AUDO", "audio images", chunk, length,
                          [&](const uint8_t* table, uint32_t count) { Audio_SetGroupImages(group, table, count, file, fileSize); });
}

void Audio_SetGroupImages(int32_t group, const uint8_t* table, uint32_t count, const uint8_t* file, int64_t fileSize)
{
    const CDataSpan span(file, fileSize);
    for (uint32_t i = 0; i < count; ++i) Audio_CheckResult(ZBAL_GroupSetAssetData(group, int32_t(i), ImageAt(span, ReadU32(table + 4 * i))));
}

int32_t Audio_StreamCreate(const char* path)
{
    if (!Audio_Guard("Audio_StreamCreate")) return -1;
    const std::string full = StreamPath(path);
    if (full.empty()) {
        Audio_ReportError("audio_create_stream: could not find file '%s'\n", path);
        return -1;
    }
    int32_t stream = -1;
    if (Audio_CheckResult(ZBAL_StreamCreate(full.c_str(), 1, &stream)) == ZBAL_OK) g_VerifiedStreamIds.insert(stream);
    return stream;
}

int32_t Audio_StreamFree(int32_t stream)
{
    if (!Audio_Guard("Audio_StreamFree")) return -1;
    if (Audio_CheckResult(ZBAL_StreamFree(stream)) != ZBAL_OK) return -1;
    g_VerifiedStreamIds.erase(stream);
    return 1;
}

void F_AudioCreateStream(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Value_AssignRef(&result, REFTYPE_SOUND, Audio_StreamCreate(Arg_GetString(args, 0)));
}

void F_AudioDestroyStream(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, Audio_StreamFree(Arg_GetInt32(args, 0)));
}
