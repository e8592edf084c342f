#pragma once
// Skeleton sprites: frames that are the poses of a skeletal animation, read
// from an atlas text and a skeleton JSON text of one base name. The skeleton
// runtime that reads those texts is not in the engine yet, so no pair of
// files makes valid skeleton data: a load answers false and the sprite
// loader goes on with the file as an image, as it does with an invalid one.
#include <cstdint>
#include <string>

class CSkeletonSprite {
public:
    // The skeleton from the folder's atlas and JSON files of the path's base
    // name; asynchronous under asyncId when it is 0 or more.
    bool LoadFromFile(const char* path, int32_t asyncId);

private:
    bool LoadFiles(const std::string& folder, const std::string& name);
};

// A sprite source that names a skeleton: five characters or more ending in
// ".json", in any case.
bool Sprite_IsSkeletonFile(const char* path);
