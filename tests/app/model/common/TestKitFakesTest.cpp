// The test kit's stand-ins for the wastebasket, the sound output and the
// clipboard behave as the program's do where callers can tell, and
// record and script what the tests need; without any installed, the seams
// lose nothing and play nothing.
#include "FakeClipboard.h"
#include "FakeSoundOutput.h"
#include "FakeTrash.h"
#include "PackedDib.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(TestKitSeams, WithoutAnInstalledOneNothingIsLostOrPlayed) {
    lumora::test::TempFolder dir;
    const std::string kept = dir.write("A.ZYR", "raw");
    // MoveToTrash returns the paths it could not move, so an empty result means success. With no
    // trash installed each path has to come back as failed, or a caller would take the file for
    // gone.
    const auto failed = Trash::Current().MoveToTrash({kept});
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].path, kept);
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_FALSE(SoundOutput::Current().Play(kept));
    EXPECT_FALSE(SoundOutput::Current().IsPlaying());
    EXPECT_FALSE(Clipboard::Current().SetFiles({kept}));
    EXPECT_TRUE(Clipboard::Current().GetFiles().empty());
}

TEST(TestKitSeams, TheTrashRecordsEachListAndKeepsWhatItRefuses) {
    lumora::test::TempFolder dir;
    const std::string image = dir.write("A.ZYR", "raw"), sound = dir.write("A.WAV", "RIFF");
    // Declaring the fake is enough to install it: Current() reaches it with no further call.
    FakeTrash trash;
    trash.removesFiles = true;
    trash.refused.insert(sound);
    const auto failed = Trash::Current().MoveToTrash({image, sound});
    // The list is recorded as it was asked for, with the refused path still in it.
    EXPECT_EQ(trash.calls, (std::vector<std::vector<std::string>>{{image, sound}}));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].path, sound);
    EXPECT_FALSE(std::filesystem::exists(image));
    EXPECT_TRUE(std::filesystem::exists(sound));
}

TEST(TestKitSeams, TheSoundOutputPlaysOneSoundAtATime) {
    FakeSoundOutput sound;
    sound.MakeUnplayable("/p/bad.wav");
    SoundOutput& output = SoundOutput::Current();
    EXPECT_TRUE(output.Play("/p/A.WAV"));
    EXPECT_TRUE(output.IsPlaying());
    // Stands for a sound that runs out by itself; unlike Stop it leaves no entry among the events.
    sound.EndSound();
    EXPECT_FALSE(output.IsPlaying());
    EXPECT_TRUE(output.Play("/p/B.WAV"));
    // A failed Play still ends the sound before it: B.WAV was playing, and afterwards nothing is.
    // The attempt is recorded all the same.
    EXPECT_FALSE(output.Play("/p/bad.wav"));
    EXPECT_FALSE(output.IsPlaying());
    output.Stop();
    EXPECT_EQ(sound.Events(), (std::vector<std::string>{"play /p/A.WAV", "play /p/B.WAV", "play /p/bad.wav", "stop"}));
}

TEST(TestKitSeams, TheClipboardHoldsTheLastPictureOrFileList) {
    FakeClipboard clipboard;
    Clipboard& board = Clipboard::Current();
    const std::vector<uint8_t> dib = PackedDib::Encode({1, 1, {10, 20, 30}});
    EXPECT_TRUE(board.SetFiles({"/p/A.ZYR", "/p/A.WAV"}));
    // Three bytes are too few for a DIB header. Neither this refusal nor that of the empty list
    // may disturb the files set before.
    EXPECT_FALSE(board.SetPicture({1, 2, 3}));
    EXPECT_FALSE(board.SetFiles({}));
    EXPECT_EQ(board.GetFiles(), (std::vector<std::string>{"/p/A.ZYR", "/p/A.WAV"}));
    EXPECT_TRUE(board.SetPicture(dib));
    EXPECT_EQ(board.GetPicture(), dib);
    // A picture replaces the file list; the two are not held side by side.
    EXPECT_TRUE(board.GetFiles().empty());
    clipboard.locked = true;
    EXPECT_FALSE(board.SetFiles({"/p/B.ZYR"}));
    clipboard.locked = false;
    EXPECT_EQ(board.GetPicture(), dib);
    // Refused and locked attempts are listed too, five calls for two successes, while reads leave
    // no entry.
    EXPECT_EQ(clipboard.calls, (std::vector<std::string>{"files", "picture", "files", "picture", "files"}));
}

} // namespace
