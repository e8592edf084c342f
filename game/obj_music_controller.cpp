// obj_music_controller: each room start plays the room's music, looped;
// rooms that share a sound keep it playing without a restart, as long as
// the same controller lives through the change.
#include "code/Code_Array.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {
constexpr double kNoMusic = -4;
} // namespace

void MusicController_Create(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_music_controller_Create_0", 1);
    Set(self, var::current_music, kNoMusic);
    frame.Line(2);
    const int32_t map[][2] = {{12, 1}, {0, 1}, {1, 5}, {2, 17}, {3, 18}, {4, 19}, {5, 18}, {6, 17}, {8, 5}, {9, 45}, {10, 46}};
    Value pairs = Array({});
    for (const auto& entry : map) {
        const Value pair = Array({entry[0], entry[1]});
        Array_PushValue(&pairs.v, &pair.v);
    }
    Set(self, var::music_map, pairs);
}

// The playing sound is stopped by its asset, not by the voice that started it.
void MusicController_RoomStart(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_music_controller_Other_4", 1);
    Value wanted(kNoMusic);
    const Value map = Get(self, var::music_map);
    const double room = GetBuiltin(self, var::room).Real();
    const int32_t n = int32_t(Call(self, other, fn::array_length, {map}).Real());
    for (int32_t i = 0; i < n; ++i) {
        const Value pair = Element(map, i);
        if (!Equal(Element(pair, 0).Real(), room)) continue;
        wanted = Element(pair, 1);
        break;
    }
    frame.Line(8);
    const Value current = Get(self, var::current_music);
    if (Equal(current.Real(), wanted.Real())) return;
    if (!Equal(current.Real(), kNoMusic) && Call(self, other, fn::audio_is_playing, {current}).Truth()) Call(self, other, fn::audio_stop_sound, {current});
    if (!Equal(wanted.Real(), kNoMusic)) Call(self, other, fn::audio_play_sound, {wanted, 1000, true});
    Set(self, var::current_music, wanted);
}

} // namespace wendrake
