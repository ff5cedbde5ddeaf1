// Sound files play through SDL's audio (its silent "dummy" output here,
// which plays at the pace of real time): a sound plays to its end unless
// cut off, and a file that is no sound plays nothing.
#include "SdlSoundOutput.h"
#include "TempFolder.h"
#include "ToneWav.h"
#include "UnansweredPipe.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

using namespace std::chrono_literals;
using SoundClock = std::chrono::steady_clock;

bool PlaysOutWithin(SoundOutput& output, std::chrono::milliseconds limit) {
    return lumora::test::WaitUntil([&output] { return !output.IsPlaying(); }, limit);
}

class SdlSound : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
    lumora::test::TempFolder dir;
};

TEST_F(SdlSound, ASoundPlaysToItsEndWhileTheCallerGoesOn) {
    const std::string wav = dir.write("A.WAV", ToneWavBytes(400ms));
    SdlSoundOutput output;
    const auto start = SoundClock::now();
    ASSERT_TRUE(output.Play(wav));
    // Still playing once Play is back: the caller did not wait for the end
    // (how soon Play came back is the machine's business, not the test's).
    EXPECT_TRUE(output.IsPlaying());
    ASSERT_TRUE(PlaysOutWithin(output, 5000ms));
    // Played at its pace, not thrown away (the device takes its last buffer
    // a little before the end).
    EXPECT_GE(SoundClock::now() - start, 250ms);
}

TEST_F(SdlSound, StopAndTheNextSoundCutOffWhatPlays) {
    const std::string longer = dir.write("LONG.WAV", ToneWavBytes(3000ms));
    const std::string shorter = dir.write("SHORT.WAV", ToneWavBytes(200ms));
    SdlSoundOutput output;
    ASSERT_TRUE(output.Play(longer));
    output.Stop();
    EXPECT_FALSE(output.IsPlaying());
    ASSERT_TRUE(output.Play(longer));
    ASSERT_TRUE(output.Play(shorter));
    // The short sound's end, not the long one's.
    EXPECT_TRUE(PlaysOutWithin(output, 2000ms));
}

TEST_F(SdlSound, AFileThatIsNoSoundPlaysNothing) {
    const std::string good = dir.write("GOOD.WAV", ToneWavBytes(3000ms));
    std::string cut = ToneWavBytes(100ms);
    cut.resize(30);
    const std::string cases[] = {dir.file("MISSING.WAV"), dir.write("TEXT.WAV", "no sound at all"),
                                 dir.write("CUT.WAV", cut), dir.path().string()};
    SdlSoundOutput output;
    for (const std::string& path : cases) {
        ASSERT_TRUE(output.Play(good));
        EXPECT_FALSE(output.Play(path)) << path;
        EXPECT_FALSE(output.IsPlaying()) << path;
    }
}

// A named pipe named as a picture's sound plays nothing and leaves the caller
// free: read the ordinary way it would wait for a writer for good.
TEST_F(SdlSound, APipeNamedAsASoundPlaysNothingAtOnce) {
    const lumora::test::UnansweredPipe pipe(dir / "A.WAV");
    SdlSoundOutput output;
    bool played = true;
    EXPECT_TRUE(pipe.ReturnsUnanswered([&] { played = output.Play(pipe.path()); }));
    EXPECT_FALSE(played);
    EXPECT_FALSE(output.IsPlaying());
}

} // namespace
