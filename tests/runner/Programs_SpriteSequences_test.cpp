// The speed of a sprite driven by its own sequence, end to end through
// `quarnel`: the sequence is what plays, so its speed is the one scripts
// read and change.
#include <gtest/gtest.h>

#include <string>

#include "datafile/Sprites.h"
#include "runner/GameFixture.h"
#include "runner/ThrowingGame.h"

namespace programs_sprite_sequences {

// Sprite 0: four frames, 30 frames a second of its own, and a sequence
// that plays 7 frames a game frame.
void AddSequenceSprite(datafile::DataFile& file)
{
    datafile::SpriteRecord sprite;
    sprite.version = 2;
    sprite.playbackSpeed = 30;
    sprite.playbackSpeedType = 0;
    datafile::SequenceRecord sequence;
    sequence.playbackSpeed = 7;
    sequence.playbackSpeedType = 1;
    sprite.sequence = sequence;
    AddFourFrameSpriteFrom(file, sprite);
}

TEST(SpriteSequencesProgram, TheSpeedReadAndSetIsTheSequences)
{
    const Expr sprite = Int(0);
    const struct {
        std::string before;
        const char* results;
    } cases[] = {
        {"", "7,1"},
        {Do(Call("sprite_set_speed", {sprite, Int(12), Int(0)})), "12,0"},
        {Do(Call("sprite_set_speed", {sprite, Real(0.5), Int(1)})), "0.50,1"},
    };
    for (const auto& c : cases) {
        ThrowingGame game;
        game.global = c.before + ThrowValues({Call("sprite_get_speed", {sprite}), Call("sprite_get_speed_type", {sprite})});
        game.addChunks = AddSequenceSprite;
        EXPECT_EQ(MessageOf(ReportOf(RunThrowingGame(game))), Report(c.results)) << c.results;
    }
}

} // namespace programs_sprite_sequences
