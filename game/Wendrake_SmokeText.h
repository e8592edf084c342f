// What obj_smoke_text and obj_smoke_text_with_line share: the cloud is
// built once in Create from the text rendered into a power-of-two surface,
// one quad for every pixel whose alpha passes 128, each quad with its own
// random pair; the instance then only eases its dissolve and draws.
#pragma once

#include "game/Wendrake_Code.h"

namespace wendrake {

struct SmokeCloud {
    // Draws `text` at (0, 0) into the surface that is the target.
    void (*render)(CInstance* self, CInstance* other, const Value& text);
    int32_t uvSprite;    // the sprite whose frame 0 every quad maps
    double quadSize;     // 1 tiles the text; 2 overlaps the neighbours
    bool seekEachPixel;  // seek to every pixel, else read on and skip past each row's padding
};

// Create from `text`: destroys the instance, with the message, when the text measures nothing.
void SmokeText_Build(CInstance* self, CInstance* other, const SmokeCloud& cloud);
// Step: whole at `wholeFrom` pixels from the player or farther, gone at 40 or nearer.
void SmokeText_Ease(CInstance* self, CInstance* other, double wholeFrom);
// Draw: the cloud through the smoke shader at the instance's position.
void SmokeText_Submit(CInstance* self, CInstance* other);
// Clean Up: the cloud's buffer and its format.
void SmokeText_Free(CInstance* self, CInstance* other);

} // namespace wendrake
