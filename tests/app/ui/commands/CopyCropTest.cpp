// Copy from a contact sheet in the program's frame: the focused slide's crop
// lands on the desktop's clipboard as a bitmap of the crop's size in the
// slide's picture, read back through the toolkit's clipboard.
#include "CContactSheetDoc.h"
#include "CSlideMountView.h"
#include "CopyPictureCommand.h"
#include "GuiTest.h"
#include "ImagePool.h"
#include "ImageRendering.h"
#include "ProgramFrame.h"
#include "SheetSlides.h"
#include "SlideInput.h"
#include "TurnedJpeg.h"
#include "WxClipboard.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(CopyCrop, CopyPutsABitmapOfTheCropsSizeOnTheClipboard) {
    gui::TempSettings settings;
    settings.Install();
    const fs::path folder = settings.Dir() / "quay";
    fs::create_directories(folder);
    ASSERT_EQ(std::system(("convert -size 640x480 gradient:red-blue '" + (folder / "mast.jpg").string() + "'").c_str()),
              0);
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, false, 100);
    ASSERT_NE(frame, nullptr);
    WxClipboard clipboard;
    Clipboard::SetCurrent(&clipboard);
    auto* sheet = gui::OpenSheet(manager, folder);
    ASSERT_NE(sheet, nullptr);
    const std::vector<CSlideMountView*> slides = gui::WaitForSlides(sheet->GetFirstView()->GetFrame(), 1);
    ASSERT_EQ(slides.size(), 1u);
    SheetDocument::SlidePtr slide = sheet->Sheet().GetSlides().front();
    sheet->Sheet().SelectSlide(slide);
    NimbalCore::ImageRendering* rendering = slide->GetRendering();
    NimbalCore::ImageProcessParam params = rendering->GetProcessParam();
    params.crop = NimbalCore::NbRect(100, 60, 419, 299);
    ASSERT_TRUE(sheet->Sheet().ApplyProcessParams(params, rendering));
    gui::Settle(100);

    ASSERT_TRUE(gui::MenuItemState(frame, 57634).GetEnabled());
    wxTheClipboard->Clear();
    gui::SendMenuCommand(frame, 57634);
    const NimbalCore::NbRect thumbnail = rendering->GetThumbnailBounds();
    const IntRect crop = CopyPictureCommand::CropInPicture(rendering->GetCropDimensions(), rendering->GetImageBounds(),
                                                           int(thumbnail.Width()), int(thumbnail.Height()));
    ASSERT_TRUE(wxTheClipboard->Open());
    wxBitmapDataObject data;
    const bool got = wxTheClipboard->GetData(data);
    wxTheClipboard->Close();
    ASSERT_TRUE(got);
    EXPECT_EQ(data.GetBitmap().GetWidth(), crop.right - crop.left);
    EXPECT_EQ(data.GetBitmap().GetHeight(), crop.bottom - crop.top);
    // The crop is a part of the thumbnail, not all of it.
    EXPECT_LT(data.GetBitmap().GetWidth(), int(thumbnail.Width()));

    // Ctrl+Insert copies as Ctrl+C does.
    wxTheClipboard->Clear();
    frame->Raise();
    gui::Focus(frame);
    gui::KeyHere(WXK_INSERT, wxMOD_CONTROL);
    gui::Settle(200);
    ASSERT_TRUE(wxTheClipboard->Open());
    wxBitmapDataObject again;
    const bool copiedByKey = wxTheClipboard->GetData(again);
    wxTheClipboard->Close();
    EXPECT_TRUE(copiedByKey);
    EXPECT_EQ(again.GetBitmap().GetWidth(), crop.right - crop.left);

    wxTheClipboard->Clear();
    Clipboard::SetCurrent(nullptr);
    // The crop is no change to keep: the sheet closes without its question.
    sheet->Modify(false);
    gui::EndProgramFrame(frame, manager);
}

} // namespace

namespace {

// A portrait camera JPEG, stored on its side, has no crop: its slide shows
// it uncropped and Copy puts the whole upright picture on the clipboard.
TEST(CopyCrop, APortraitCameraJpegIsUncroppedAndCopiedWhole) {
    gui::TempSettings settings;
    settings.Install();
    const fs::path folder = settings.Dir() / "portrait";
    fs::create_directories(folder);
    ASSERT_TRUE(gui::WriteTurnedJpeg(folder / "tower.jpg", 6));
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, false, 100);
    ASSERT_NE(frame, nullptr);
    WxClipboard clipboard;
    Clipboard::SetCurrent(&clipboard);
    auto* sheet = gui::OpenSheet(manager, folder);
    ASSERT_NE(sheet, nullptr);
    const std::vector<CSlideMountView*> slides = gui::WaitForSlides(sheet->GetFirstView()->GetFrame(), 1);
    ASSERT_EQ(slides.size(), 1u);
    SheetDocument::SlidePtr slide = sheet->Sheet().GetSlides().front();
    sheet->Sheet().SelectSlide(slide);
    slides.front()->Input().ResetZone();
    EXPECT_EQ(slides.front()->Input().GetZone(), SlideInput::kUncropped);

    wxTheClipboard->Clear();
    gui::SendMenuCommand(frame, 57634);
    const NimbalCore::NbRect thumbnail = slide->GetRendering()->GetThumbnailBounds();
    ASSERT_TRUE(wxTheClipboard->Open());
    wxBitmapDataObject data;
    const bool got = wxTheClipboard->GetData(data);
    wxTheClipboard->Close();
    ASSERT_TRUE(got);
    // Upright: taller than wide, the whole thumbnail.
    EXPECT_EQ(data.GetBitmap().GetWidth(), int(thumbnail.Width()));
    EXPECT_EQ(data.GetBitmap().GetHeight(), int(thumbnail.Height()));
    EXPECT_LT(thumbnail.Width(), thumbnail.Height());

    wxTheClipboard->Clear();
    Clipboard::SetCurrent(nullptr);
    sheet->Modify(false);
    gui::EndProgramFrame(frame, manager);
}

} // namespace
