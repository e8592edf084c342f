// The texture page of the skeleton programs: one 12 x 4 image whose left
// 8 x 4 is the skeleton's atlas page (a red and a green 4 x 4 half) and whose
// right 4 x 4 is a block of one colour, with a page entry for each part
// (labels 0 and 1), and the record of a skeleton sprite on entry 0.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/PixelColours.h"
#include "common/PngImage.h"
#include "datafile/Sprites.h"
#include "runner/GameFixture.h"

// The atlas of the page's skeleton part: regions "red" and "green".
inline constexpr char kSkeletonPageAtlas[] =
    "page.png\n"
    "size: 8, 4\n"
    "red\n"
    "  xy: 0, 0\n"
    "  size: 4, 4\n"
    "green\n"
    "  xy: 4, 0\n"
    "  size: 4, 4\n";

inline std::vector<datafile::Label> AddSkeletonPage(datafile::DataFile& file, uint32_t blockColour)
{
    std::vector<uint32_t> page;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x) page.push_back(x < 4 ? kRed : x < 8 ? kGreen : blockColour);
    datafile::PageEntryRecord body, block;
    body.sourceWidth = body.targetWidth = body.boundingWidth = 8;
    body.sourceHeight = body.targetHeight = body.boundingHeight = 4;
    block.sourceX = 8;
    block.sourceWidth = block.targetWidth = block.boundingWidth = 4;
    block.sourceHeight = block.targetHeight = block.boundingHeight = 4;
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {body, block});
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodePng(12, 4, page), 12, 4, 0}});
    return entries;
}

// "spr_skel": version 3, kind 2, collisions from its bounding boxes.
inline datafile::SpriteRecord SkeletonSpriteRecord(const datafile::SkeletonPayload& skeleton, float playbackSpeed, int32_t playbackSpeedType)
{
    datafile::SpriteRecord skel;
    skel.name = "spr_skel";
    skel.version = 3;
    skel.kind = 2;
    skel.playbackSpeed = playbackSpeed;
    skel.playbackSpeedType = playbackSpeedType;
    skel.collisionKind = 3;
    skel.frames = {0};
    skel.skeleton = skeleton;
    return skel;
}

// `quarnel` on the folder's "game.win" with its save area in the folder;
// the error stream goes to "errors.txt".
inline ProgramRun RunSkeletonGame(const TempFolder& folder)
{
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    return RunProgram("timeout", folder.Path(), {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-noaudio", "-jsonErrors"},
                      folder.File("errors.txt"));
}
