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

TEST(SheetSoundPlay, ASoundPlaysToItsEndAndThePlayMarkClears) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    gui::TempSettings settings;
    settings.Install();
    const fs::path folder = settings.Dir() / "Sounds";
    fs::create_directories(folder);
    ASSERT_EQ(std::system(("convert -size 120x80 xc:gray50 '" + (folder / "P1.JPG").string() + "'").c_str()), 0);
    WriteSheetToneWav(folder / "P1.WAV", 600);
    SdlSoundOutput output;
    SoundOutput::SetCurrent(&output);
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, true);
    ASSERT_NE(frame, nullptr);
    auto* doc = gui::OpenSheet(manager, folder);
    ASSERT_NE(doc, nullptr);
    gui::WaitForSlides(frame, 1);
    gui::Settle(300);

    // Nothing focused: nothing to play.
    EXPECT_FALSE(SoundItemEnabled(frame, CDocumentSound::kPlaySounds));
    const SheetDocument::SlidePtr slide = doc->Sheet().GetSlides().at(0);
    doc->Sheet().SelectSlide(slide);
    NimbalCore::ImageRef image = *slide->GetRendering()->GetImage();
    ASSERT_TRUE(gui::WaitFor([&image] { return image->GetSoundCount() == 1; }));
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
    ASSERT_TRUE(gui::WaitFor([doc] { return !doc->IsSoundPlaying(); }, 5000));
    // The mark clears only when the sound has played out.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    EXPECT_TRUE(SoundItemEnabled(frame, CDocumentSound::kPlaySounds));
    EXPECT_TRUE(SoundButtonEnabled(frame, CDocumentSound::kPlaySounds));
    EXPECT_FALSE(SoundButtonEnabled(frame, CDocumentSound::kStopSounds));

    image.Reset();
    frame->Close(true);
    gui::Settle(300);
    wxTheApp->SetTopWindow(nullptr);
    delete manager;
    SoundOutput::SetCurrent(nullptr);
    NimbalCore::ImagePool::DeleteInstance();
}

// Without a sound device (SDL's audio names a driver there is none of), Play
// says that the focused image's sound cannot be played, once the player is
// done, and the sheet can play again.
TEST(SheetSoundPlay, WithoutASoundDevicePlaySaysTheSoundCannotBePlayed) {
    ::setenv("SDL_AUDIODRIVER", "lumora-no-such-device", 1);
    gui::TempSettings settings;
    settings.Install();
    const fs::path folder = settings.Dir() / "Mute";
    fs::create_directories(folder);
    ASSERT_EQ(std::system(("convert -size 120x80 xc:gray50 '" + (folder / "P1.JPG").string() + "'").c_str()), 0);
    WriteSheetToneWav(folder / "P1.WAV", 200);
    HookedMessageBoxes boxes;
    SdlSoundOutput output;
    SoundOutput::SetCurrent(&output);
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, true);
    ASSERT_NE(frame, nullptr);
    auto* doc = gui::OpenSheet(manager, folder);
    ASSERT_NE(doc, nullptr);
    gui::WaitForSlides(frame, 1);
    const SheetDocument::SlidePtr slide = doc->Sheet().GetSlides().at(0);
    doc->Sheet().SelectSlide(slide);
    NimbalCore::ImageRef image = *slide->GetRendering()->GetImage();
    ASSERT_TRUE(gui::WaitFor([&image] { return image->GetSoundCount() == 1; }));

    wxCommandEvent play(wxEVT_MENU, ToWxId(CDocumentSound::kPlaySounds));
    frame->ProcessWindowEvent(play);
    ASSERT_TRUE(gui::WaitFor([doc] { return !doc->IsSoundPlaying(); }, 5000));
    gui::Settle();
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"The sound \"P1.WAV\" cannot be played."});
    EXPECT_TRUE(SoundItemEnabled(frame, CDocumentSound::kPlaySounds));

    image.Reset();
    frame->Close(true);
    gui::Settle(300);
    wxTheApp->SetTopWindow(nullptr);
    delete manager;
    SoundOutput::SetCurrent(nullptr);
    NimbalCore::ImagePool::DeleteInstance();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}

} // namespace
