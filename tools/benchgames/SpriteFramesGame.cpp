// sprite_frames_game OUTPUT COUNT: writes the game bench/compare.sh times
// beside bench/programs/love/sprites.lua. A 640 x 480 room holds one object
// whose Draw event loops COUNT times over draw_sprite_ext of a 16 x 16
// sprite (origin at its centre), the i-th at (i * 7 mod 640, i * 13 mod
// 480), scale 1.5, turned by (i mod 360) + frame degrees. The game runs
// unpaced; after 5 frames to warm up it times 25 and prints
// "quarnel_sprites_ms" and the mean milliseconds of a frame, then ends.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "common/GameParts.h"
#include "datafile/DataFile.h"
#include "datafile/General.h"
#include "datafile/Objects.h"

namespace {

constexpr int kWarmUp = 5;
constexpr int kTimed = 25;
constexpr int kSide = 16;

// The page's one frame in LOVE's program's colour, (255, 192, 128), opaque,
// the origin at its centre.
void AddSprite(datafile::DataFile& file)
{
    datafile::SpriteRecord sprite;
    sprite.name = "spr_bench";
    sprite.originX = sprite.originY = kSide / 2;
    AddSquareSprite(file, sprite, kSide, 0xFF80C0FFu);
}

const char* const kCreate = "push.i 0\nconv.i.v\npush.i 100000\nconv.i.v\ncall.i game_set_speed {imm=2}\npopz.v\n"
                            "push.i 0\nconv.i.v\npop.v.v $frame$ {imm=-5 noindex}\nexit.i\n";

// The loop as a compiler emits it, its counter a local; then the frame
// count, the timer read at the warm-up's end and the report at the last.
std::string DrawEvent(int count)
{
    const std::string i = "push.v $i$ {imm=-7 noindex}\n";
    std::string code = "push.i 0\nconv.i.v\npop.v.v $i$ {imm=-7 noindex}\n";
    code += "loop: push.i 1\nconv.i.v\npush.i 16777215\nconv.i.v\n";
    code += i + "push.i 360\nmod.i.v\npush.g.v $frame$ {imm=-5}\nadd.v.v\n";
    code += "push.d 1.5\nconv.d.v\npush.d 1.5\nconv.d.v\n";
    code += i + "push.i 13\nmul.i.v\npush.i 480\nmod.i.v\n";
    code += i + "push.i 7\nmul.i.v\npush.i 640\nmod.i.v\n";
    code += "push.i 0\nconv.i.v\npush.i 0\nconv.i.v\ncall.i draw_sprite_ext {imm=9}\npopz.v\n";
    code += i + "push.i 1\nadd.i.v\npop.v.v $i$ {imm=-7 noindex}\n";
    code += i + "push.i " + std::to_string(count) + "\nset.i.v {cmp=lt}\nbt loop\n";
    code += "push.g.v $frame$ {imm=-5}\npush.i " + std::to_string(kWarmUp) + "\nset.i.v {cmp=eq}\nbf notstart\n"
            "call.i get_timer {imm=0}\npop.v.v $start$ {imm=-5 noindex}\n";
    code += "notstart: push.g.v $frame$ {imm=-5}\npush.i " + std::to_string(kWarmUp + kTimed) + "\nset.i.v {cmp=eq}\nbf counted\n"
            "push.s \"quarnel_sprites_ms \"\nconv.s.v\ncall.i get_timer {imm=0}\npush.g.v $start$ {imm=-5}\nsub.v.v\n"
            "push.d " + std::to_string(kTimed * 1000.0) + "\nconv.d.v\ndiv.v.v\ncall.i string {imm=1}\nadd.v.v\n"
            "call.i show_debug_message {imm=1}\npopz.v\ncall.i game_end {imm=0}\npopz.v\n";
    code += "counted: push.g.v $frame$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $frame$ {imm=-5 noindex}\nexit.i\n";
    return code;
}

void WriteGame(const char* path, int count)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    datafile::WriteGeneralChunk(file, general);
    datafile::WriteOptionChunk(file, {});
    AddSprite(file);
    WriteAssembledCode(file, {kCreate, DrawEvent(count)}, {{"qnl_Object_obj_sprites_Create_0", 0, 0, 0, 0}, {"qnl_Object_obj_sprites_Draw_0", 1, 1, 0, 0}},
                       1);
    datafile::ObjectRecord object;
    object.name = "obj_sprites";
    object.events = {{0, 0, 0}, {8, 0, 1}};
    datafile::Objects_AddChunk(file, {object}, 17);
    AddOneInstanceRoom(file, 640, 480);
    file.WriteTo(path);
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc == 3 ? std::atoi(argv[2]) : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: sprite_frames_game OUTPUT COUNT\n");
        return 2;
    }
    WriteGame(argv[1], count);
    return 0;
}
