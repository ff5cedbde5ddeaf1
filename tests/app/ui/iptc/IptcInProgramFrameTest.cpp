// The IPTC / Job Tracker dialog in the program's own frame on a preview:
// the Image Info bar's IPTC button and the Image menu's item open it, and
// Done makes one step that the Edit menu's Undo takes back.
#include "CImageInfo.h"
#include "CPreviewDoc.h"
#include "GuiTest.h"
#include "IPTCNAARecord2.h"
#include "Image.h"
#include "ImageRendering.h"
#include "IptcDialogPresenter.h"
#include "LocalizedText.h"
#include "ProgramFrame.h"
#include "StringIds.h"
#include "WxCommandId.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Passed as it is to the gui helpers for menu items and commands.
constexpr int kFrameUndo = 57643;

class IptcInFrame : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp early but TearDown still runs, so the fields start as null and
    // TearDown tests the document and the frame before using them.
    void SetUp() override {
        settings_.Install();
        const fs::path raw = settings_.Dir() / "HARBOUR.JPG";
        // Needs the convert program on the path. The quotes keep a folder name with blanks in one
        // piece.
        ASSERT_EQ(std::system(("convert -size 96x64 xc:navy '" + raw.string() + "'").c_str()), 0);
        // Also fills in manager_, which opens the document below.
        frame_ = gui::StartProgramFrame(manager_, true, 100);
        ASSERT_NE(frame_, nullptr);
        doc_ = dynamic_cast<CPreviewDoc*>(manager_->CreateDocument(wxString::FromUTF8(raw.string()), wxDOC_SILENT));
        ASSERT_NE(doc_, nullptr);
        gui::Settle(300);
        ASSERT_NE(doc_->GetCurrentRendering(), nullptr);
        // A bare pointer for looking at the record, to be used while the document is open.
        image_ = doc_->GetCurrentRendering()->GetImage()->Get();
    }
    void TearDown() override {
        wxTheApp->SetTopWindow(nullptr);
        // The test's own changes are not to be saved: no question at the close.
        if (doc_) doc_->Modify(false);
        if (frame_) frame_->Close(true);
        gui::Settle(200);
        // Deleted once the frame has closed and its pending events have run; the image pool goes
        // last, after the documents that used its images.
        delete manager_;
        NimbalCore::ImagePool::DeleteInstance();
    }
    std::string UndoText() { return gui::MenuItemState(frame_, kFrameUndo).GetText().utf8_string(); }
    // Returns the first City dataset of a copy of the record, or an empty string if there is none,
    // which is what the test expects after Undo.
    std::string CityOfImage() {
        NimbalCore::IPTCNAARecord2 record(*image_->GetIPTCRecord());
        int city = 0, index = 0;
        NimbalCore::IPTCNAARecord2::FindDatasetIndex(90, &city);
        const uint8_t* data = nullptr;
        uint16_t length = 0;
        for (bool more = record.GetFirstDataset(&index, &data, &length); more;
             more = record.GetNextDataset(&index, &data, &length))
            if (index == city) return std::string(reinterpret_cast<const char*>(data), length);
        return "";
    }

    gui::TempSettings settings_;
    LumoraDocManager* manager_ = nullptr;
    CMainFrame* frame_ = nullptr;
    CPreviewDoc* doc_ = nullptr;
    NimbalCore::Image* image_ = nullptr;
};

TEST_F(IptcInFrame, TheBarsButtonAndTheImageMenuOpenTheDialogAndUndoTakesItBack) {
    // The menu bar and the windows know the command by its converted id, while the gui helpers
    // take the plain number.
    EXPECT_NE(frame_->GetMenuBar()->FindItem(ToWxId(32854)), nullptr);
    EXPECT_TRUE(gui::MenuItemState(frame_, 32854).GetEnabled());
    // Kept as the label of an empty history, so the later checks need no fixed wording.
    const std::string emptyUndo = UndoText();

    std::string title;
    // Set up before the button is pressed, because the press returns after the modal dialog has
    // ended.
    gui::ModalScenario typed([&](wxDialog* d) {
        title = d->GetTitle().utf8_string();
        auto* city = static_cast<wxTextCtrl*>(d->FindWindow(kIptcCity));
        gui::Focus(city);
        gui::TypeHere("Bergen");
        gui::Click(d->FindWindow(wxID_OK));
        if (d->IsModal()) gui::WaitFor([d] { return !d->IsModal(); }, 3000);
        if (d->IsModal()) d->EndModal(99);
    });
    auto* button = dynamic_cast<wxButton*>(frame_->GetImageInfo()->FindWindow(ToWxId(32854)));
    ASSERT_NE(button, nullptr);
    // The button as the bar receives its press.
    wxCommandEvent press(wxEVT_BUTTON, button->GetId());
    // A command event travels up from the button to its parents, so the bar handles it as it would
    // a real press.
    press.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(press);
    gui::Settle(200);
    EXPECT_EQ(title, "IPTC / Job Tracker Info for Image \"HARBOUR.JPG\"");
    EXPECT_EQ(CityOfImage(), "Bergen");
    EXPECT_EQ(UndoText(), LoadTranslatedString(IDS_UNDO_IPTC));
    EXPECT_TRUE(doc_->IsModified());

    // The image must lose the city and the menu its undo label, which shows that Done made a
    // single step.
    gui::SendMenuCommand(frame_, kFrameUndo);
    EXPECT_EQ(CityOfImage(), "");
    EXPECT_EQ(UndoText(), emptyUndo);

    // The menu item opens it too; Escape leaves no step.
    bool opened = false;
    // Ends the dialog with the cancel code directly, without a key, and the undo label must stay
    // that of an empty history.
    gui::ModalScenario escaped([&](wxDialog* d) {
        opened = true;
        d->EndModal(wxID_CANCEL);
    });
    gui::SendMenuCommand(frame_, 32854);
    EXPECT_TRUE(opened);
    EXPECT_EQ(UndoText(), emptyUndo);
}

} // namespace
