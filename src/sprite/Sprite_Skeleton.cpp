// Skeleton sprites read from files (see Sprite_Skeleton.h).
#include "sprite/Sprite_Skeleton.h"

#include <cstring>
#include <strings.h>

#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "sprite/Sprite_Main.h"

bool Sprite_IsSkeletonFile(const char* path)
{
    const size_t length = std::strlen(path);
    return length >= 5 && strcasecmp(path + length - 5, ".json") == 0;
}

bool CSkeletonSprite::LoadFromFile(const char* path, int32_t)
{
    // Scanning from the end, the first "." ends the base name and the first
    // separator ends the folder.
    const std::string text(path);
    const size_t separator = text.find_last_of("\\/");
    const size_t folderEnd = separator == std::string::npos ? 0 : separator + 1;
    const size_t dot = text.find_last_of('.');
    const size_t nameEnd = dot == std::string::npos || dot < folderEnd ? text.size() : dot;
    // Without the runtime there is nothing to hand over to a loader, so an
    // asynchronous load reads its texts as a synchronous one does.
    return LoadFiles(text.substr(0, folderEnd), text.substr(folderEnd, nameEnd - folderEnd));
}

bool CSkeletonSprite::LoadFiles(const std::string& folder, const std::string& name)
{
    int32_t atlasSize = 0;
    int32_t jsonSize = 0;
    uint8_t* atlas = Sprite_ReadAreaFile((folder + name + ".atlas").c_str(), &atlasSize);
    uint8_t* json = Sprite_ReadAreaFile((folder + name + ".json").c_str(), &jsonSize);
    if (atlas != nullptr && json != nullptr) g_DebugConsole.Output("Error: %s\n", "no skeleton runtime to read the atlas and skeleton texts");
    MEM_FREE(atlas);
    MEM_FREE(json);
    return false;
}
