#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "code/Code_Variable.h"
#include "common/ScriptErrorCapture.h"
#include "datafile/Audio.h"
#include "io/Paths.h"
#include "sound/Audio_Groups.h"
#include "sound/Audio_Main.h"
#include "zbal/AudioAsset.h"
#include "zbal/AudioGroup.h"
#include "zbal/WavWriter.h"
#include "zbal/ZbalFixture.h"

namespace audio_groups_test {

std::vector<uint8_t> ToneImage()
{
    const std::array<uint8_t, kWavHeaderBytes> header = Wav_MakeHeader(WavFormat{1, 48000, 16, false}, 960);
    std::vector<uint8_t> image(header.begin(), header.end());
    image.resize(image.size() + 960, 0x20);
    return image;
}

// The layer running on the offline device with group 1 ("group1.dat" in a
// bundle folder of the test's) holding one sound, index 0 in the group; a
// raised report unwinds as the script exception.
class GroupFiles : public zbaltest::ZbalTest {
protected:
    void SetUp() override
    {
        ZbalTest::SetUp();
        // A folder of this process's own: runs of the test side by side
        // must not remove each other's files.
        std::string folder = ::testing::TempDir() + "audio_groups_XXXXXX";
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        m_bundle = folder;
        Runner_SetGameFilePath((m_bundle + "/game.win").c_str());
        Variable_InitNames(0, 0);
        int32_t id = -1;
        ZBAL_GroupCreate("audiogroup_default", "", &id);
        ZBAL_GroupCreate("audiogroup1", "group1.dat", &id);
        const AudioAssetDesc desc = {"snd_group", nullptr, 101, 1.0f, 1, 0, 0.01f};
        ASSERT_EQ(ZBAL_AudioCreate(&desc, &m_sound), ZBAL_OK);
        ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
        g_ZbalState = kZbalRunning;
    }
    void TearDown() override
    {
        ZBAL_Quit();
        Audio_FreeReleasedGroupData();
        g_ZbalState = 0;
        g_AudioThrowOnError = true;
        Variable_FreeNames();
        Runner_SetGameFilePath(nullptr);
        std::filesystem::remove_all(m_bundle);
        ZbalTest::TearDown();
    }
    void WriteGroupFile(const std::vector<datafile::AudioImage>& images) const
    {
        const std::vector<uint8_t> bytes = datafile::AudioGroupFile_Build(images);
        std::ofstream(m_bundle + "/group1.dat", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    int32_t State() const
    {
        int32_t state = -1;
        ZBAL_GroupGetLoadState(1, &state);
        return state;
    }
    const AudioAsset& Sound() const { return *Audio_GetAsset(m_sound); }

    std::string m_bundle;
    int32_t m_sound = -1;
};

// The file's second image matches no sound: its report raises after the
// first image was handed to the sound, which must not keep a pointer into
// the file that goes with the raised load.
TEST_F(GroupFiles, AReportRaisedDuringTheHandOverTakesTheImagesBack)
{
    WriteGroupFile({ToneImage(), ToneImage()});
    const std::string error = ScriptError_Capture([] { Audio_GroupLoad(1); });
    EXPECT_EQ(error, "An audio asset from the given audio group with the given index could not be found\n");
    EXPECT_EQ(Sound().dataImage, nullptr);
    EXPECT_EQ(State(), AudioGroup::kUnloaded);

    g_AudioThrowOnError = false;
    EXPECT_TRUE(Audio_GroupLoad(1)) << "as a warning the load goes on";
    EXPECT_NE(Sound().dataImage, nullptr);
    EXPECT_EQ(State(), AudioGroup::kLoading);
}

} // namespace audio_groups_test
