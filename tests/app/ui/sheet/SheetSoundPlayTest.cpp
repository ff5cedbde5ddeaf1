// A sound of a generated folder played from the contact sheet through SDL's
// silent "dummy" output: Play marks the sheet as playing, greys Play and
// the Image Info bar's buttons, and the mark clears once the sound has
// played to its end. The slide's "Has Sounds" mark tells so under the mouse.
// Without a sound device, Play says the sound cannot be played.
#include "CContactSheetDoc.h"
#include "CContactSheetViewCanvas.h"
#include "CImageInfo.h"
#include "CSoundBar.h"
#include "CDocumentSound.h"
#include "CMainFrame.h"
#include "GuiTest.h"
#include "HookedMessageBoxes.h"
#include "Image.h"
#include "ImagePool.h"
#include "LumoraDocManager.h"
#include "ProgramFrame.h"
#include "SdlSoundOutput.h"
#include "SheetSlides.h"
#include "ToneWav.h"
#include "WxCommandId.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

namespace fs = std::filesystem;

void WriteSheetToneWav(const fs::path& path, int milliseconds) {
    std::ofstream(path, std::ios::binary) << ToneWavBytes(std::chrono::milliseconds(milliseconds));
}

bool SoundButtonEnabled(CMainFrame* frame, int command) {
    return frame->GetImageInfo()->GetSoundBar()->GetToolEnabled(ToWxId(command));
}

// The tooltip the sheet gives with the mouse at that point of the slide.
std::string SheetTipAt(CContactSheetViewCanvas* canvas, int index, wxPoint inSlide) {
    const IntRect& cell = canvas->GetSheetLayout().SlideRects().at(size_t(index));
    wxMouseEvent motion(wxEVT_MOTION);
    motion.SetPosition({cell.left + inSlide.x, cell.top + inSlide.y - canvas->ScrollY()});
    motion.SetEventObject(canvas);
    canvas->ProcessWindowEvent(motion);
    return canvas->StripTip();
}

bool SoundItemEnabled(CMainFrame* frame, int command) {
    wxUpdateUIEvent event(ToWxId(command));
    frame->ProcessWindowEvent(event);
    return event.GetEnabled();
}

// The program's frame on a folder of one picture with a sound, played
// through SDL's audio with the given driver; the frame and the core go
// again at the end of each test.
class SheetSoundPlay : public ::testing::Test {
protected:
    void OpenOnePictureSheet(const char* audioDriver, const char* folderName, int soundMilliseconds) {
        // The output reads its driver when made, and the settings put the
        // program's own boxes in place: both come first, the hook after.
        ::setenv("SDL_AUDIODRIVER", audioDriver, 1);
        settings.Install();
        boxes.emplace();
        output.emplace();
        const fs::path folder = settings.Dir() / folderName;
        fs::create_directories(folder);
        ASSERT_EQ(std::system(("convert -size 120x80 xc:gray50 '" + (folder / "P1.JPG").string() + "'").c_str()), 0);
        WriteSheetToneWav(folder / "P1.WAV", soundMilliseconds);
        SoundOutput::SetCurrent(&*output);
        frame = gui::StartProgramFrame(manager, true);
        ASSERT_NE(frame, nullptr);
        doc = gui::OpenSheet(manager, folder);
        ASSERT_NE(doc, nullptr);
        gui::WaitForSlides(frame, 1);
    }
    // Focuses the one slide and waits until its image knows its sound.
    void FocusTheSlide() {
        const SheetDocument::SlidePtr slide = doc->Sheet().GetSlides().at(0);
        doc->Sheet().SelectSlide(slide);
        image = *slide->GetRendering()->GetImage();
        ASSERT_TRUE(gui::WaitFor([this] { return image->GetSoundCount() == 1; }));
    }
    void TearDown() override {
        image.Reset();
        if (frame) frame->Close(true);
        gui::Settle(300);
        wxTheApp->SetTopWindow(nullptr);
        delete manager;
        SoundOutput::SetCurrent(nullptr);
        NimbalCore::ImagePool::DeleteInstance();
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    gui::TempSettings settings;
    std::optional<HookedMessageBoxes> boxes;
    std::optional<SdlSoundOutput> output;
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = nullptr;
    CContactSheetDoc* doc = nullptr;
    NimbalCore::ImageRef image;
};

TEST_F(SheetSoundPlay, ASoundPlaysToItsEndAndThePlayMarkClears) {
    ASSERT_NO_FATAL_FAILURE(OpenOnePictureSheet("dummy", "Sounds", 600));
    gui::Settle(300);

    // Nothing focused: nothing to play.
    EXPECT_FALSE(SoundItemEnabled(frame, CDocumentSound::kPlaySounds));
    ASSERT_NO_FATAL_FAILURE(FocusTheSlide());
    EXPECT_TRUE(SoundItemEnabled(frame, CDocumentSound::kPlaySounds));
    EXPECT_FALSE(SoundItemEnabled(frame, CDocumentSound::kStopSounds));

    // The strip's sound mark (at 155, 3 on a slide at 100 %) names itself;
    // beside it there is no tip.
    std::vector<CContactSheetViewCanvas*> canvases;
    gui::CollectSheetCanvases(frame, canvases);
    ASSERT_EQ(canvases.size(), 1u);
    canvases[0]->Refresh();
    canvases[0]->Update();
    EXPECT_EQ(SheetTipAt(canvases[0], 0, {160, 8}), "Has Sounds");
    EXPECT_EQ(canvases[0]->GetToolTipText(), "Has Sounds");
    EXPECT_EQ(SheetTipAt(canvases[0], 0, {150, 8}), "");
    EXPECT_EQ(canvases[0]->GetToolTip(), nullptr);

    const auto started = std::chrono::steady_clock::now();
    wxCommandEvent play(wxEVT_MENU, ToWxId(CDocumentSound::kPlaySounds));
    frame->ProcessWindowEvent(play);
    EXPECT_TRUE(doc->IsSoundPlaying());
    EXPECT_FALSE(SoundItemEnabled(frame, CDocumentSound::kPlaySounds));
    // One sound, not all: Stop stays greyed, in the menu and on the bar.
    EXPECT_FALSE(SoundItemEnabled(frame, CDocumentSound::kStopSounds));
    EXPECT_FALSE(SoundButtonEnabled(frame, CDocumentSound::kPlaySounds));
    EXPECT_FALSE(SoundButtonEnabled(frame, CDocumentSound::kStopSounds));
    ASSERT_TRUE(gui::WaitFor([this] { return !doc->IsSoundPlaying(); }, 5000));
    // The mark clears only when the sound has played out.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    EXPECT_TRUE(SoundItemEnabled(frame, CDocumentSound::kPlaySounds));
    EXPECT_TRUE(SoundButtonEnabled(frame, CDocumentSound::kPlaySounds));
    EXPECT_FALSE(SoundButtonEnabled(frame, CDocumentSound::kStopSounds));
}

// Without a sound device (SDL's audio names a driver there is none of), Play
// says that the focused image's sound cannot be played, once the player is
// done, and the sheet can play again.
TEST_F(SheetSoundPlay, WithoutASoundDevicePlaySaysTheSoundCannotBePlayed) {
    ASSERT_NO_FATAL_FAILURE(OpenOnePictureSheet("lumora-no-such-device", "Mute", 200));
    ASSERT_NO_FATAL_FAILURE(FocusTheSlide());

    wxCommandEvent play(wxEVT_MENU, ToWxId(CDocumentSound::kPlaySounds));
    frame->ProcessWindowEvent(play);
    ASSERT_TRUE(gui::WaitFor([this] { return !doc->IsSoundPlaying(); }, 5000));
    gui::Settle();
    EXPECT_EQ(boxes->shown, std::vector<std::string>{"The sound \"P1.WAV\" cannot be played."});
    EXPECT_TRUE(SoundItemEnabled(frame, CDocumentSound::kPlaySounds));
}

} // namespace
