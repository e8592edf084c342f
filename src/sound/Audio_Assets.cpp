#include "sound/Audio_Assets.h"

#include <string>

#include "code/Code_Args.h"
#include "io/LoadSave.h"
#include "sound/Audio_Forward.h"
#include "zbal/ZBAL_Queue.h"

std::unordered_set<int32_t> g_VerifiedStreamIds;

namespace {

// A save-area file overrides the bundle's of the same name; empty when
// neither has it.
std::string StreamPath(const char* name)
{
    if (LoadSave_SaveFileExists(name)) return LoadSave_SavePath(name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_BundlePath(name);
    return {};
}

} // namespace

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
