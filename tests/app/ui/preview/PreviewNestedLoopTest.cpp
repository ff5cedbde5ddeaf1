// A preview whose file breaks on disk while it opens: its render fails and
// tells the user, and while that box runs its loop the watcher's notice
// asks the document to close. The document and its picture live until the
// render is over, and the close comes after.
#include "CPreviewDoc.h"
#include "GuiTest.h"
#include "ImagePool.h"
#include "ImageWerks.h"
#include "HookedMessageBoxes.h"
#include "MessagePump.h"
#include "NestedLoops.h"
#include "ProgramFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(PreviewNestedLoop, AFileThatGoesWhileTheRenderTellsClosesThePreviewAfterwards) {
    gui::TempSettings settings;
    settings.Install();
    const fs::path jpeg = settings.Dir() / "IMG01.JPG";
    ASSERT_EQ(std::system(("convert -size 300x200 plasma:red-blue -quality 90 '" + jpeg.string() + "'").c_str()), 0);
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, false, 100);
    ASSERT_NE(frame, nullptr);
    NestedLoops::Install();
    {
        // The sheet holds the image open; then the file breaks on disk.
        NimbalCore::ImageRef held;
        ASSERT_EQ(NimbalCore::ImageWerks().OpenImage(NimbalCore::FilePathSpec(jpeg.string()), held), 0);
        fs::resize_file(jpeg, 100);

        HookedMessageBoxes boxes;
        bool aliveAfterLoop = false;
        boxes.whileShown = [&] {
            auto* doc = manager->GetDocuments().empty()
                            ? nullptr
                            : dynamic_cast<CPreviewDoc*>(manager->GetDocuments().GetLast()->GetData());
            ASSERT_NE(doc, nullptr);
            // The rescan finds the file changed while the box is up; the
            // box's loop runs what was posted.
            doc->ImageFileChanged(NimbalCore::FilePathSpec(jpeg.string()));
            for (int i = 0; i < 5; ++i) PumpMessages();
            aliveAfterLoop = gui::Listed(manager, doc);
        };
        wxDocument* opened = manager->CreateDocument(wxString::FromUTF8(jpeg.string()), wxDOC_SILENT);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0], "Unable to render image.");
        EXPECT_TRUE(aliveAfterLoop) << "the document went while its render still ran";
        boxes.whileShown = nullptr;
        gui::Settle(200);
        if (opened) {
            EXPECT_FALSE(gui::Listed(manager, opened)) << "the changed file's preview closes afterwards";
        }
        EXPECT_TRUE(manager->GetDocuments().empty());
    }
    gui::EndProgramFrame(frame, manager);
}

} // namespace
