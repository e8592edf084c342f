// The shader-drawn backgrounds and the CRT screen, through wendrake_probe's
// screenshots.
#include <gtest/gtest.h>

#include "common/PngImage.h"
#include "game/WendrakeProbeRun.h"

namespace wendrake_renderers {

using namespace wendrake_probe_run;
namespace standin = wendrakeprobe::standin;

class RendererProbe : public ProbeGameRun, public testing::Test {
protected:
    Image Shot(const ProbeRoom& room, const std::string& plan = "")
    {
        const ProbeOutcome run = Play({room}, plan + "8 shot shot.png\n9 end\n");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        Image image;
        EXPECT_TRUE(ReadPng(Saved("shot.png"), &image)) << run.output;
        return image;
    }
};

ProbeRoom GreyRoom(std::vector<datafile::RoomInstance> instances)
{
    ProbeRoom room;
    room.background = 0xFF808080;
    room.collision = {{4, 4}}; // a white tile at (64, 64)
    room.instances = std::move(instances);
    return room;
}

// The CRT draws the application surface itself: at weights 0 it gives the
// picture back unchanged; at the game's weights the mask darkens columns.
TEST_F(RendererProbe, TheCrtAtWeightsZeroReturnsItsInput)
{
    const Image plain = Shot(GreyRoom({}));
    const Image flat = Shot(GreyRoom({Placed(standin::kCrtShader, 100001, 0, 0)}),
                            "1 set 47 crt_distortion 0\n1 set 47 crt_scanlines 0\n1 set 47 crt_mask 0\n");
    const Image crt = Shot(GreyRoom({Placed(standin::kCrtShader, 100001, 0, 0)}));
    ASSERT_EQ(plain.width, 640);
    ASSERT_EQ(flat.width, 640);
    EXPECT_EQ(Image_CountWrong(flat, [&](int x, int y) { return plain.At(x, y); }), 0);
    EXPECT_NE(crt.At(320, 181), plain.At(320, 181));
}

// Both backgrounds cover the whole view with their own colours.
TEST_F(RendererProbe, ShaderBackgroundsCoverTheView)
{
    for (int32_t object : {standin::kBackground, standin::kBackgroundAct2}) {
        std::vector<datafile::RoomInstance> instances = {Placed(object, 100001, 0, 0)};
        // Act 2's background reads the gameplay camera, which frames a player.
        objects.realCamera = objects.standInPlayer = object == standin::kBackgroundAct2;
        if (objects.realCamera) instances.insert(instances.begin(), {Placed(49, 100002, 320, 180), Placed(4, 100003, 0, 0)});
        const Image image = Shot(GreyRoom(instances));
        ASSERT_GT(image.width, 0) << object;
        int grey = 0;
        for (int y = 0; y < image.height; y += 7)
            for (int x = 0; x < image.width; x += 7) grey += image.At(x, y) == 0xFF808080u;
        EXPECT_EQ(grey, 0) << object;
    }
}

} // namespace wendrake_renderers
