// Drags of slides and drops onto sheets in windows of the test's own: a
// drag with the pointer from a sheet's window to a plain drop target of
// another window hands over the images with their sound files; a sheet's
// drop target refuses a read-only folder and copies another sheet's images
// with their sounds into its folder.
#include "CContactSheetDoc.h"
#include "GuiTest.h"
#include "Image.h"
#include "ImagePool.h"
#include "ProgramFrame.h"
#include "SheetDragSource.h"
#include "SheetDropTarget.h"
#include "SheetSlides.h"
#include "ToneWav.h"

#include <gtest/gtest.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A plain drop target that keeps the files it was given.
class FileListCatcher : public wxFileDropTarget {
public:
    // Names are appended in the order the drop lists them and turned to UTF-8, so a test can
    // compare the whole vector, order included. A second drop would add to the first one's names.
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        for (const wxString& name : names) received.push_back(name.utf8_string());
        return true;
    }
    std::vector<std::string> received;
};

// A folder of JPEG images, each with a sound file of its stem when asked.
void MakeDragFolder(const fs::path& folder, const std::vector<std::string>& stems, bool withSounds) {
    fs::create_directories(folder);
    for (const std::string& stem : stems) {
        const fs::path image = folder / (stem + ".JPG");
        // The assertion returns from this helper only: after a failed convert the calling test
        // still runs on, with files missing. The single quotes keep a path with spaces one
        // argument for the shell.
        ASSERT_EQ(std::system(("convert -size 96x64 xc:gray50 '" + image.string() + "'").c_str()), 0);
        if (withSounds)
            std::ofstream(folder / (stem + ".WAV"), std::ios::binary) << ToneWavBytes(std::chrono::milliseconds(100));
    }
}

// Each test gets a program frame of its own and makes its folders below the temporary settings
// directory. The teardown also runs when the setup failed halfway, so it has to cope with a null
// frame.
class SheetDragDropTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.Install();
        frame_ = gui::StartProgramFrame(manager_, false, 100);
        ASSERT_NE(frame_, nullptr);
    }
    void TearDown() override {
        // Write permission comes back first, because the entries of a folder cannot be deleted
        // without it.
        for (const fs::path& folder : readOnly_) ::chmod(folder.c_str(), 0755);
        // A forced close cannot be vetoed. The frame is destroyed later, from the event loop, so
        // events are let through before the manager is deleted, and the image pool goes last.
        if (frame_) frame_->Close(true);
        gui::Settle(200);
        delete manager_;
        NimbalCore::ImagePool::DeleteInstance();
    }
    // The sheet of the folder, every slide selected, each image with as
    // many sounds as it has files for.
    CContactSheetDoc* OpenSheet(const fs::path& folder, size_t slides, int soundsEach) {
        // The folder's path is opened as a document. The cast gives null both when nothing was
        // created and when the document is of another type.
        auto* sheet = dynamic_cast<CContactSheetDoc*>(
            manager_->CreateDocument(wxString::FromUTF8(folder.string()), wxDOC_SILENT));
        if (!sheet) return nullptr;
        gui::WaitForSlides(sheet->GetFirstView()->GetFrame(), slides);
        for (const SheetDocument::SlidePtr& slide : sheet->Sheet().GetSlides()) {
            sheet->Sheet().SelectSlide(slide);
            const NimbalCore::ImageRef image = *slide->GetRendering()->GetImage();
            // Sounds are awaited because a drag takes only those the image knows of by then. The
            // result of the wait is dropped: a sound that never arrives shows later, in the test's
            // list of files.
            gui::WaitFor([&image, soundsEach] { return image->GetSoundCount() == soundsEach; });
        }
        return sheet;
    }

    gui::TempSettings settings_;
    LumoraDocManager* manager_ = nullptr;
    CMainFrame* frame_ = nullptr;
    // A test that takes write permission from a folder enters it here, so that the teardown can
    // restore it.
    std::vector<fs::path> readOnly_;
};

TEST_F(SheetDragDropTest, ADragWithThePointerHandsTheImagesAndTheirSoundsToAnotherWindow) {
    const fs::path folder = settings_.Dir() / "reef";
    MakeDragFolder(folder, {"P1", "P2"}, true);
    CContactSheetDoc* sheet = OpenSheet(folder, 2, 1);
    ASSERT_NE(sheet, nullptr);

    auto* window = new wxFrame(nullptr, wxID_ANY, "Drag", wxPoint(40, 40), wxSize(520, 260));
    auto* from = new wxPanel(window, wxID_ANY, wxDefaultPosition, wxSize(250, 250));
    auto* to = new wxPanel(window, wxID_ANY, wxDefaultPosition, wxSize(250, 250));
    from->SetBackgroundColour(*wxBLUE);
    to->SetBackgroundColour(*wxGREEN);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(from, 1, wxEXPAND);
    row->Add(to, 1, wxEXPAND);
    window->SetSizer(row);
    auto* catcher = new FileListCatcher;
    // The panel owns the catcher from here on, so what it received must be read before the window
    // is destroyed.
    to->SetDropTarget(catcher);
    window->Show();
    ASSERT_TRUE(gui::OnScreen(window));
    gui::Settle(200);

    // The drag starts on the first move with the button down; the pointer
    // then travels to the other panel in steps and lets go there.
    bool started = false;
    // The error value stands for a drag that has not returned yet; the wait below looks for it to
    // change.
    wxDragResult result = wxDragError;
    from->Bind(wxEVT_MOTION, [&](wxMouseEvent& event) {
        // More moves arrive with the button still down, and each would start another drag without
        // the flag.
        if (!event.LeftIsDown() || started) return;
        started = true;
        result = SheetDragSource::Start(from, sheet->SheetPtr());
    });
    const wxPoint start = from->ClientToScreen(wxPoint(125, 125));
    const wxPoint end = to->ClientToScreen(wxPoint(125, 125));
    wxUIActionSimulator pointer;
    int step = 0;
    wxTimer travel(window);
    // Start returns only with the drag's result, so the pointer has to be driven by a timer. Steps
    // 1 to 10 go a tenth of the way each, step 11 rests on the target and step 12 lets go, about
    // 960 ms after the start. Multiplying before dividing makes step 10 land exactly on the end:
    // with 255 pixels to go, dividing first would stop at 250.
    window->Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        ++step;
        if (step <= 10) {
            pointer.MouseMove(start + (end - start) * step / 10);
        } else if (step == 12) {
            pointer.MouseUp();
            travel.Stop();
        }
    });
    pointer.MouseMove(start);
    gui::Settle(100);
    pointer.MouseDown();
    gui::Settle(50);
    // The timer must run before the next move, since that move sets off the drag that needs it.
    travel.Start(80);
    pointer.MouseMove(start + wxPoint(12, 0));
    gui::WaitFor([&] { return step >= 12 && result != wxDragError; }, 8000);
    travel.Stop();
    gui::Settle(100);

    EXPECT_TRUE(started);
    const std::string base = folder.string() + "/";
    // Each image is followed directly by its own sound.
    EXPECT_EQ(catcher->received,
              (std::vector<std::string>{base + "P1.JPG", base + "P1.WAV", base + "P2.JPG", base + "P2.WAV"}));
    EXPECT_FALSE(sheet->Sheet().IsOwnDragInProgress());
    window->Destroy();
}

TEST_F(SheetDragDropTest, ASheetOfAReadOnlyFolderRefusesADropOfFiles) {
    const fs::path folder = settings_.Dir() / "vault";
    // The image is made while the folder can still be written to.
    MakeDragFolder(folder, {"V1"}, false);
    const fs::path outside = settings_.Dir() / "outside";
    MakeDragFolder(outside, {"N1"}, true);
    ::chmod(folder.c_str(), 0555);
    readOnly_.push_back(folder);
    CContactSheetDoc* sheet = OpenSheet(folder, 1, 0);
    ASSERT_NE(sheet, nullptr);

    wxWindow* view = sheet->GetFirstView()->GetFrame();
    SheetDropTarget* target = SheetDropTarget::Attach(view, sheet->SheetPtr());
    EXPECT_EQ(target->OnDragOver(10, 10, wxDragMove), wxDragNone);
    EXPECT_EQ(target->OnDragOver(10, 10, wxDragCopy), wxDragNone);
    EXPECT_FALSE(target->OnDrop(10, 10));
    const std::string file = (outside / "N1.JPG").string();
    // No real drag delivers data here, so the file is put in by hand, its length counting the
    // closing null. The refusal below then cannot come from an empty drop.
    target->GetDataObject()->SetData(wxDF_FILENAME, file.size() + 1, file.c_str());
    target->FileData().AddFile(wxString::FromUTF8(file));
    EXPECT_EQ(target->DropReceived(wxDragCopy), wxDragNone);
    EXPECT_FALSE(fs::exists(folder / "N1.JPG"));
    // The file is still at its source, so nothing was moved either.
    EXPECT_TRUE(fs::exists(outside / "N1.JPG"));
}

TEST_F(SheetDragDropTest, SlidesDroppedFromAnotherSheetAreCopiedWithTheirSoundsAndRefusedOnTheirOwnSheet) {
    const fs::path reef = settings_.Dir() / "reef";
    const fs::path lagoon = settings_.Dir() / "lagoon";
    MakeDragFolder(reef, {"P1", "P2"}, true);
    MakeDragFolder(lagoon, {"L1"}, false);
    CContactSheetDoc* source = OpenSheet(reef, 2, 1);
    CContactSheetDoc* target = OpenSheet(lagoon, 1, 0);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);

    // OpenSheet left every slide selected, so the data carries both P1 and P2.
    const SheetDragData data = SheetDragData::FromSelection(source->SheetPtr());
    const std::vector<uint8_t> bytes = data.Encode();
    const wxDataFormat own(SheetDragData::kFormatName);

    // Onto the sheet the slides came from: refused while its drag runs.
    SheetDropTarget* home = SheetDropTarget::Attach(source->GetFirstView()->GetFrame(), source->SheetPtr());
    // The flag is set by hand because no drag is running. The other sheet accepts the same bytes
    // further down, so the data itself is not what gets refused.
    source->Sheet().SetOwnDragInProgress(true);
    EXPECT_EQ(home->OnDragOver(5, 5, wxDragCopy), wxDragNone);
    home->GetDataObject()->SetData(own, bytes.size(), bytes.data());
    EXPECT_EQ(home->DropReceived(wxDragCopy), wxDragNone);
    source->Sheet().SetOwnDragInProgress(false);

    SheetDropTarget* away = SheetDropTarget::Attach(target->GetFirstView()->GetFrame(), target->SheetPtr());
    EXPECT_EQ(away->OnDragOver(5, 5, wxDragCopy), wxDragCopy);
    away->GetDataObject()->SetData(own, bytes.size(), bytes.data());
    EXPECT_EQ(away->DropReceived(wxDragCopy), wxDragCopy);
    // Present in both folders means copied, not moved. The sheet then counts three slides, its own
    // L1 and the two images, as sounds make no slides.
    for (const char* name : {"P1.JPG", "P1.WAV", "P2.JPG", "P2.WAV"}) {
        EXPECT_TRUE(fs::exists(lagoon / name)) << name;
        EXPECT_TRUE(fs::exists(reef / name)) << name;
    }
    // The copies become slides of the sheet.
    EXPECT_TRUE(gui::WaitFor([target] { return target->Sheet().SlideCount() == 3; }, 8000));
}

TEST(SheetDropMenu, MoveIsGreyedWhenOnlyCopyingIsAllowed) {
    // Both cases expect the same three labels: a move that is not allowed stays in the menu,
    // greyed, and is not left out.
    for (const bool moveAllowed : {true, false}) {
        const std::unique_ptr<wxMenu> menu = SheetDropTarget::MakeDropMenu(moveAllowed);
        std::vector<std::string> labels;
        for (const wxMenuItem* item : menu->GetMenuItems())
            if (!item->IsSeparator()) labels.push_back(item->GetItemLabel().utf8_string());
        EXPECT_EQ(labels, (std::vector<std::string>{"&Copy Here", "&Move Here", "C&ancel"}));
        EXPECT_EQ(menu->IsEnabled(ToWxId(SheetDropTarget::kMoveHere)), moveAllowed);
        EXPECT_TRUE(menu->IsEnabled(ToWxId(SheetDropTarget::kCopyHere)));
    }
}

} // namespace
