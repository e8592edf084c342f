// The UILR chunk: UI layers as trees of flex panels whose leaves are
// instance, sequence, sprite and text elements. Records refer to each other
// by absolute offsets; a record's kind decides which fields are written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace datafile {

// Units: 0 undefined, 1 points, 2 percent, 3 auto.
struct UIFlexValue {
    float value = 0;
    int32_t unit = 0;
};
inline UIFlexValue UIPoints(float v) { return {v, 1}; }

struct UIContainerFlex {
    int32_t alignItems = 4, flexDirection = 0, flexWrap = 0, alignContent = 1;
    float gapRow = 0, gapColumn = 0;
    UIFlexValue padding[4]; // left, right, top, bottom
    int32_t justifyContent = 0, direction = 0;
};

struct UIElementFlex {
    bool visible = true;
    int32_t anchor = 0;
    bool stretchWidth = false, stretchHeight = false, tileHorizontal = false, tileVertical = false, keepAspect = false;
};

struct UINode {
    int32_t kind = 1; // 0 layer root, 1 panel, 3 instance, 4 sequence, 5 sprite, 6 text; others as given
    std::optional<std::string> name;
    // Roots.
    int32_t displayKind = 1;
    bool visible = true;
    // Panels.
    UIFlexValue width, height, minWidth, minHeight, maxWidth, maxHeight, left, right, top, bottom;
    bool clipContent = false;
    int32_t positionType = 1, alignSelf = 0;
    UIFlexValue margin[4]; // left, right, top, bottom
    float flexGrow = 0, flexShrink = 0;
    UIContainerFlex container;
    std::vector<UINode> children;
    bool containsItself = false; // a damaged tree: the record lists itself
    // Elements (x and y are integer words).
    int32_t asset = 0, x = 0, y = 0;
    float scaleX = 1, scaleY = 1;
    uint32_t colour = 0xFFFFFFFF;
    float imageSpeed = 1;
    int32_t speedType = 0;
    float frame = 0, angle = 0;
    int32_t instanceId = -1, creationCode = -1, variablesCode = -1;
    std::string text;
    float originX = 0, originY = 0;
    int32_t alignment = 0, origin = 0;
    float characterSpacing = 0, lineSpacing = 0, paragraphSpacing = 0, frameWidth = 0, frameHeight = 0;
    bool wrap = false, wrapMode = false;
    UIElementFlex flex;
};

// One entry per root; an absent one is written as offset 0.
void UILayers_AddChunk(DataFile& file, const std::vector<std::optional<UINode>>& roots);

} // namespace datafile
