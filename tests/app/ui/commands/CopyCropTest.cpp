// Copy from a contact sheet in the program's frame: the focused slide's crop
// lands on the desktop's clipboard as a bitmap of the crop's size in the
// slide's picture, read back through the toolkit's clipboard; a portrait
// camera JPEG without a crop is uncropped and copied whole.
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
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The program's frame with a sheet of one picture, its slide selected, and
// the desktop's clipboard in use.
class CopyCrop : public ::testing::Test {
protected:
    // make writes the picture into the folder.
    void OpenSheetOn(const std::string& name, const std::function<bool(const fs::path&)>& make) {
        settings_.Install();
        const fs::path folder = settings_.Dir() / name;
        fs::create_directories(folder);
        ASSERT_TRUE(make(folder));
        frame_ = gui::StartProgramFrame(manager_, false, 100);
        ASSERT_NE(frame_, nullptr);
        Clipboard::SetCurrent(&clipboard_);
        sheet_ = gui::OpenSheet(manager_, folder);
        ASSERT_NE(sheet_, nullptr);
        slides_ = gui::WaitForSlides(sheet_->GetFirstView()->GetFrame(), 1);
        ASSERT_EQ(slides_.size(), 1u);
        slide_ = sheet_->Sheet().GetSlides().front();
        sheet_->Sheet().SelectSlide(slide_);
    }
    void TearDown() override {
        if (!frame_) return;
        wxTheClipboard->Clear();
        Clipboard::SetCurrent(nullptr);
        // A crop is no change to keep: the sheet closes without its question.
        if (sheet_) sheet_->Modify(false);
        gui::EndProgramFrame(frame_, manager_);
    }
    // The bitmap on the clipboard; false when there is none.
    static bool ClipboardBitmap(wxBitmap& bitmap) {
        if (!wxTheClipboard->Open()) return false;
        wxBitmapDataObject data;
        const bool got = wxTheClipboard->GetData(data);
        wxTheClipboard->Close();
        bitmap = data.GetBitmap();
        return got;
    }

    gui::TempSettings settings_;
    LumoraDocManager* manager_ = nullptr;
    CMainFrame* frame_ = nullptr;
    WxClipboard clipboard_;
    CContactSheetDoc* sheet_ = nullptr;
    std::vector<CSlideMountView*> slides_;
    SheetDocument::SlidePtr slide_;
};

TEST_F(CopyCrop, CopyPutsABitmapOfTheCropsSizeOnTheClipboard) {
    OpenSheetOn("quay", [](const fs::path& folder) {
        return std::system(
                   ("convert -size 640x480 gradient:red-blue '" + (folder / "mast.jpg").string() + "'").c_str()) == 0;
    });
    ASSERT_FALSE(HasFatalFailure());
    NimbalCore::ImageRendering* rendering = slide_->GetRendering();
    NimbalCore::ImageProcessParam params = rendering->GetProcessParam();
    params.crop = NimbalCore::NbRect(100, 60, 419, 299);
    ASSERT_TRUE(sheet_->Sheet().ApplyProcessParams(params, rendering));
    gui::Settle(100);

    ASSERT_TRUE(gui::MenuItemState(frame_, 57634).GetEnabled());
    wxTheClipboard->Clear();
    gui::SendMenuCommand(frame_, 57634);
    const NimbalCore::NbRect thumbnail = rendering->GetThumbnailBounds();
    const IntRect crop = CopyPictureCommand::CropInPicture(rendering->GetCropDimensions(), rendering->GetImageBounds(),
                                                           int(thumbnail.Width()), int(thumbnail.Height()));
    wxBitmap copied;
    ASSERT_TRUE(ClipboardBitmap(copied));
    EXPECT_EQ(copied.GetWidth(), crop.right - crop.left);
    EXPECT_EQ(copied.GetHeight(), crop.bottom - crop.top);
    // The crop is a part of the thumbnail, not all of it.
    EXPECT_LT(copied.GetWidth(), int(thumbnail.Width()));

    // Ctrl+Insert copies as Ctrl+C does.
    wxTheClipboard->Clear();
    frame_->Raise();
    gui::Focus(frame_);
    gui::KeyHere(WXK_INSERT, wxMOD_CONTROL);
    gui::Settle(200);
    wxBitmap again;
    EXPECT_TRUE(ClipboardBitmap(again));
    EXPECT_EQ(again.GetWidth(), crop.right - crop.left);
}

// A portrait camera JPEG, stored on its side, has no crop: its slide shows
// it uncropped and Copy puts the whole upright picture on the clipboard.
TEST_F(CopyCrop, APortraitCameraJpegIsUncroppedAndCopiedWhole) {
    OpenSheetOn("portrait", [](const fs::path& folder) { return gui::WriteTurnedJpeg(folder / "tower.jpg", 6); });
    ASSERT_FALSE(HasFatalFailure());
    slides_.front()->Input().ResetZone();
    EXPECT_EQ(slides_.front()->Input().GetZone(), SlideInput::kUncropped);

    wxTheClipboard->Clear();
    gui::SendMenuCommand(frame_, 57634);
    const NimbalCore::NbRect thumbnail = slide_->GetRendering()->GetThumbnailBounds();
    wxBitmap copied;
    ASSERT_TRUE(ClipboardBitmap(copied));
    // Upright: taller than wide, the whole thumbnail.
    EXPECT_EQ(copied.GetWidth(), int(thumbnail.Width()));
    EXPECT_EQ(copied.GetHeight(), int(thumbnail.Height()));
    EXPECT_LT(thumbnail.Width(), thumbnail.Height());
}

} // namespace
