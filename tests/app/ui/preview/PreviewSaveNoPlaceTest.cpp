// A tag set in the preview of a finished JPEG file, which has no place for
// one: the frame offers Save, and Save says why nothing was written and
// keeps the window's mark of unsaved changes.
#include "CPreviewDoc.h"
#include "GuiTest.h"
#include "HookedMessageBoxes.h"
#include "Image.h"
#include "ImageCommandIds.h"
#include "ImageRendering.h"
#include "MenuCommandIds.h"
#include "ProgramFrame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Drives the feature through the frame's menu: a small JPEG is written to disk, opened as a
// preview and made current, tagged, then saved, with the menu state, modified flag, message text
// and file size checked in that order.
TEST(PreviewSaveNoPlace, ATagOnAFinishedJpegIsOfferedSaveWhichSaysTheFileHasNoPlaceForIt) {
    gui::TempSettings settings;
    settings.Install();
    const fs::path jpeg = settings.Dir() / "IMG01.JPG";
    ASSERT_EQ(std::system(("convert -size 120x80 plasma:red-blue -quality 90 '" + jpeg.string() + "'").c_str()), 0);
    // Taken before the program opens the file, so the last check compares against the untouched
    // length.
    const auto bytes = fs::file_size(jpeg);
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, true);
    ASSERT_NE(frame, nullptr);
    auto* preview =
        dynamic_cast<CPreviewDoc*>(manager->CreateDocument(wxString::FromUTF8(jpeg.string()), wxDOC_SILENT));
    ASSERT_NE(preview, nullptr);
    preview->GetFirstView()->Activate(true);
    // The commands below are sent to the frame, not to the preview, so the test goes on only once
    // the manager reports this document as current.
    ASSERT_TRUE(gui::WaitFor([&] { return manager->GetCurrentDocument() == preview; }));
    // Save starts greyed, which ties its enabled state further down to the tag.
    ASSERT_FALSE(gui::MenuItemState(frame, ID_FILE_SAVE).GetEnabled());

    gui::SendMenuCommand(frame, kCmdTag);
    ASSERT_TRUE((*preview->GetCurrentRendering()->GetImage())->IsTagged());
    ASSERT_TRUE(preview->IsModified());
    EXPECT_TRUE(gui::MenuItemState(frame, ID_FILE_SAVE).GetEnabled()) << "Save is greyed: Ctrl+S would say nothing";

    // Created just before Save, so the list holds that command's messages; comparing the whole
    // vector also fails on a second box.
    HookedMessageBoxes boxes;
    gui::SendMenuCommand(frame, ID_FILE_SAVE);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Unable to save \"" + jpeg.string() +
                                                    "\": the file has no place for a tag, IPTC record or setting "
                                                    "that was changed, and nothing was written into it"});
    EXPECT_TRUE(preview->IsModified()) << "the tag is still not stored";
    EXPECT_EQ(fs::file_size(jpeg), bytes);
    gui::EndProgramFrame(frame, manager);
}

} // namespace
