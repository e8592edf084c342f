#include <cmath>

#include "object/Instance.h"
#include "object/Object_Main.h"
#include "run/Run_Globals.h"
#include "run/Run_Room.h"
#include "sprite/Sprite_Main.h"

// Least form for sequence-driven sprites: until sequences load, every
// sprite animates as a plain one.
void CInstance::AdvanceAnimation()
{
    if (const CSprite* sprite = Sprite_Get(i_spriteindex)) {
        if (sprite->m_playbackSpeedType == SPRITE_SPEED_PER_FRAME) {
            i_imageindex += i_imagespeed * sprite->m_playbackSpeed;
        } else {
            const double fps = Timing_GetFPS(&g_GameTiming);
            if (fps != 0) i_imageindex += float(i_imagespeed * sprite->m_playbackSpeed / fps);
        }
    } else {
        i_imageindex += i_imagespeed;
    }
    const float frames = GetImageNumber();
    // Without frames there is nothing to wrap over (and fmod by 0 is NaN).
    if (frames <= 0) return;
    const float old = i_imageindex;
    if (i_imageindex >= frames) {
        i_imageindex = std::fmod(i_imageindex, frames);
    } else if (i_imageindex < 0) {
        i_imageindex = std::fmod(i_imageindex, frames);
        if (i_imageindex < 0) i_imageindex += frames;
    } else {
        return;
    }
    i_imageWrapCarry += old - i_imageindex;
    PerformEvent_Safe(this, this, EVENT_OTHER, kOtherAnimationEnd);
}
