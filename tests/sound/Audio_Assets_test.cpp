/*
 * Loads the sounds and groups of a data file built in memory while the audio layer has never
 * started, and checks that Audio_Quit still empties both lists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "datafile/Audio.h"
#include "datafile/DataFile.h"
#include "sound/Audio_Assets.h"
#include "sound/Audio_Main.h"
#include "zbal/AudioAsset.h"
#include "zbal/AudioGroup.h"

namespace audio_assets_test {

// A data file whose first chunk is SOND: its body starts at byte 16.
TEST(AudioAssets, ARunThatEndsBeforeTheLayerStartsLetsTheDataFilesSoundsAndGroupsGo)
{
    datafile::DataFile file;
    datafile::Sounds_AddChunk(file, {datafile::SoundRecord{}, std::nullopt});
    datafile::AudioGroups_AddChunk(file, {datafile::AudioGroupRecord{}});
    const std::vector<uint8_t> bytes = file.Build();
    // The second chunk is found from the length of the first: its own length is at 20 + sounds and
    // its body at 24 + sounds, so the sounds must be added to the file before the groups.
    const uint32_t sounds = datafile::ReadU32(bytes, 12);
    ASSERT_TRUE(Audio_LoadSounds(bytes.data() + 16, sounds, bytes.data(), int64_t(bytes.size())));
    ASSERT_TRUE(Audio_LoadGroups(bytes.data() + 24 + sounds, datafile::ReadU32(bytes, 20 + sounds), bytes.data(), int64_t(bytes.size())));
    ASSERT_EQ(Audio_DataAssets().size(), 2u) << "the empty slot too";
    ASSERT_EQ(Audio_Groups().Count(), 1u);

    Audio_Quit();
    EXPECT_TRUE(Audio_DataAssets().empty()) << "nothing left pointing into the data file";
    EXPECT_EQ(Audio_Groups().Count(), 0u);
    EXPECT_EQ(g_ZbalState, 0) << "never started";
}

} // namespace audio_assets_test
