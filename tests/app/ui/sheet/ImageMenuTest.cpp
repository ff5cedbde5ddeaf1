// The Image menu in the program's frame over a contact sheet of pictures:
// its items and keys, the update rules through the frame, and commands that
// reach the selected slides through the sheet document.
#include "CContactSheetDoc.h"
#include "CMainFrame.h"
#include "CSlideMountView.h"
#include "GuiTest.h"
#include "Image.h"
#include "FakeSheetSeams.h"
#include "ImageCommandIds.h"
#include "ImagePool.h"
#include "LumoraDocManager.h"
#include "ProgramFrame.h"
#include "SheetSlides.h"
#include "StringIds.h"
#include "WxCommandId.h"

#include <gtest/gtest.h>
#include <wx/menu.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Starts the program frame over three generated pictures, compares the Image menu's labels while
// no sheet is open, then opens the folder and drives one slide through commands sent to the frame.
// The steps build on each other: the click on the middle slide gives the commands their target,
// the turn is measured against the rotation and thumbnail size read just before it, and the undo
// takes back the tag change sent last. The outer two slides are left alone, so that they can show
// a command reaching too far.
TEST(ImageMenu, CarriesTheCommandsWithTheirKeysAndRunsThemOnTheSelectedSlides) {
    gui::TempSettings settings;
    settings.Install();
    sheettest::SheetBoxes boxes;
    const fs::path folder = settings.Dir() / "Pictures";
    fs::create_directories(folder);
    // The pictures are 96 by 64 and not square, because a quarter turn is recognised later by the
    // thumbnail's width and height changing places.
    for (const char* name : {"PIC01.JPG", "PIC02.JPG", "PIC03.JPG"})
        ASSERT_EQ(std::system(("convert -size 96x64 xc:gray40 '" + (folder / name).string() + "'").c_str()), 0);
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, true);
    ASSERT_NE(frame, nullptr);

    const int image = frame->GetMenuBar()->FindMenu("Image");
    ASSERT_NE(image, wxNOT_FOUND);
    wxMenu* menu = frame->GetMenuBar()->GetMenu(size_t(image));
    const struct {
        int id;
        const char* label;
    } items[] = {
        {kCmdOriginalSettings, "&Use Original Camera Settings\tCtrl+U"},
        {kCmdAutoScene, "&Auto Scene Balance && Exposure Adjustment\tCtrl+T"},
        {kCmdBalancePreset, "&Preset"},
        {kCmdLightingFlash, "F&lash"},
        {kCmdNoiseLow, "&Low"},
        {kCmdRotateCw, "90\u00b0 C&W\tCtrl+R"},
        {kCmdRotateCcw, "90\u00b0 &CCW\tCtrl+Shift+R"},
        {kCmdTag, "&Tag\tCtrl+F"},
        {kCmdUntag, "Unta&g\tCtrl+G"},
        {32867, "Save Balance &File..."},
    };
    for (const auto& item : items) {
        // FindItem with an id looks through submenus too, so an item passes wherever it sits below
        // the Image menu.
        wxMenuItem* found = menu->FindItem(ToWxId(item.id));
        ASSERT_NE(found, nullptr) << item.id;
        // GetItemLabel gives the whole label, with the & marks and the key after the tab, so a
        // changed shortcut fails here as well as a changed text.
        EXPECT_EQ(found->GetItemLabel().utf8_string(), item.label);
    }

    auto* sheet = gui::OpenSheet(manager, folder);
    ASSERT_NE(sheet, nullptr);
    wxWindow* sheetFrame = sheet->GetFirstView()->GetFrame();
    std::vector<CSlideMountView*> slides = gui::WaitForSlides(sheetFrame, 3);
    ASSERT_EQ(slides.size(), 3u) << sheet->Sheet().SlideCount();

    // Nothing selected: the sheet greys out what needs a selection.
    for (int command : {kCmdRotateCw, kCmdTag, kCmdBalancePreset, kCmdLightingDaylight})
        EXPECT_FALSE(gui::MenuItemState(frame, command).GetEnabled()) << command;

    gui::ClickSlide(slides[1], sheetFrame);
    gui::Settle(100);
    ASSERT_EQ(sheet->GetSelectionState().size(), 1u);
    for (int command : {kCmdRotateCw, kCmdTag}) EXPECT_TRUE(gui::MenuItemState(frame, command).GetEnabled()) << command;

    NimbalCore::Image* picture = slides[1]->GetRendering()->GetImage()->Get();
    const float rotation = picture->GetProcessParams()->rotation;
    // The sheet is painted before the size is read, here and again after the turn, so that both
    // sizes describe a thumbnail already drawn.
    gui::PaintSheets(sheetFrame);
    const wxSize before = slides[1]->ThumbnailSize();
    ASSERT_GT(before.x, 0);
    ASSERT_NE(before.x, before.y) << "a square thumbnail shows no turn";
    gui::SendMenuCommand(frame, kCmdRotateCw);
    EXPECT_TRUE(boxes.texts.empty());
    // The turn wraps at a full circle: from 0 the picture goes to 90, and from 270 it goes to 360
    // % 360, which is 0.
    EXPECT_EQ(picture->GetProcessParams()->rotation, float((int(rotation) + 90) % 360));
    EXPECT_EQ(slides[1]->GetRendering()->GetProcessParam().rotation, picture->GetProcessParams()->rotation);
    // The slide's thumbnail turns with it.
    gui::Settle(100);
    gui::PaintSheets(sheetFrame);
    EXPECT_EQ(slides[1]->ThumbnailSize(), wxSize(before.y, before.x));
    EXPECT_TRUE(sheet->IsModified());
    // A turn marks the sheet modified but offers nothing to undo, unlike the tag change below.
    EXPECT_EQ(sheet->GetUndoTextId(), IDS_CANT_UNDO);

    // The command is picked to be the opposite of the present state, so it changes something
    // either way: an untagged picture gets kCmdTag, must then offer IDS_UNDO_TAG, and is untagged
    // again after the undo.
    const bool tagged = picture->IsTagged();
    gui::SendMenuCommand(frame, tagged ? kCmdUntag : kCmdTag);
    EXPECT_NE(picture->IsTagged(), tagged);
    EXPECT_EQ(sheet->GetUndoTextId(), tagged ? IDS_UNDO_UNTAG : IDS_UNDO_TAG);
    gui::SendMenuCommand(frame, ID_EDIT_UNDO);
    EXPECT_EQ(picture->IsTagged(), tagged);

    // The other slides were not selected and kept their settings.
    EXPECT_FALSE(slides[0]->GetRendering()->GetImage()->Get()->IsModified());
    EXPECT_FALSE(slides[2]->GetRendering()->GetImage()->Get()->IsModified());

    // The turn is still in place, so the modified flag is cleared by hand before the frame ends; a
    // modified document would ask about saving when it closes.
    sheet->Modify(false);
    gui::EndProgramFrame(frame, manager);
}

} // namespace
