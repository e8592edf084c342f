// The texture page of the skeleton programs: one 12 x 4 image whose left
// 8 x 4 is the skeleton's atlas page (a red and a green 4 x 4 half) and whose
// right 4 x 4 is a block of one colour, with a page entry for each part
// (labels 0 and 1); the skeleton drawn from the first part, the record of
// a skeleton sprite on entry 0 and of a bitmap sprite on the block.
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

// y up. The body is 16 x 16 on the root, the arm 8 x 4 from 8 to 16 along
// x (its bone sits at x 8), the box -8..8. "walk" lasts 1 s (40 frames at
// 40 a second) with two "ping" keys, "run" 1.5 s without events, "idle"
// has no timelines. Skin "alt" holds a red arm under the same entry name.
inline constexpr char kBodyArmSkeleton[] = R"({
  "bones": [ {"name": "root", "length": 3}, {"name": "arm", "parent": "root", "x": 8} ],
  "slots": [ {"name": "body", "bone": "root", "attachment": "red"},
             {"name": "arm", "bone": "arm", "attachment": "green"},
             {"name": "hit", "bone": "root", "attachment": "box"},
             {"name": "extra", "bone": "root"} ],
  "skins": [ {"name": "default", "attachments": {
      "body": {"red": {"width": 16, "height": 16}},
      "arm": {"green": {"x": 4, "width": 8, "height": 4}},
      "hit": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [-8, -8, 8, -8, 8, 8, -8, 8]}} } },
             {"name": "alt", "attachments": {"arm": {"green": {"path": "red", "x": 4, "width": 8, "height": 4}}}} ],
  "events": {"ping": {}},
  "animations": {
    "walk": { "bones": {"arm": {"rotate": [ {"time": 0, "angle": 0}, {"time": 1, "angle": 0} ]}},
              "events": [ {"time": 0.25, "name": "ping"}, {"time": 1, "name": "ping"} ] },
    "run": { "bones": {"arm": {"rotate": [ {"time": 0, "angle": 0}, {"time": 1.5, "angle": 0} ]}} },
    "idle": {}
  }
})";

// A skeleton (the one above unless another is given) on the page's
// skeleton part.
inline datafile::SkeletonPayload SkeletonOnPage(const char* json = kBodyArmSkeleton)
{
    datafile::SkeletonPayload payload;
    payload.json = json;
    payload.atlas = kSkeletonPageAtlas;
    payload.pages = {{8, 4, 0}};
    return payload;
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

// "spr_hat": the page's 4 x 4 block (entry 1), its origin at its centre.
inline datafile::SpriteRecord HatSpriteRecord()
{
    datafile::SpriteRecord hat;
    hat.name = "spr_hat";
    hat.width = hat.height = 4;
    hat.originX = hat.originY = 2;
    hat.bboxRight = hat.bboxBottom = 3;
    hat.frames = {1};
    return hat;
}

// `quarnel` on the folder's "game.win" with its save area in the folder;
// the error stream goes to "errors.txt".
inline ProgramRun RunSkeletonGame(const TempFolder& folder)
{
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    return RunProgram("timeout", folder.Path(), {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-noaudio", "-jsonErrors"},
                      folder.File("errors.txt"));
}
