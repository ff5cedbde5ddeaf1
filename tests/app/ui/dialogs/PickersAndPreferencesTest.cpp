/*
 * Drives the folder and file pickers and the output preferences as a user would, through real
 * windows. A test builds a dialog over temporary settings and queues a ModalScenario, which works
 * the controls while ShowModal or RunOpenCommand is running; the scenario must therefore exist
 * before that call, and must end the dialog or the call does not return. Results are then read
 * from the return code, the dialogs' static choices, the disk and the settings text. Where a click
 * or key should close the dialog, the scenario waits up to three seconds and then ends it itself,
 * so that a failure shows as a wrong result and not as a hang.
 */
#include "AppCommands.h"
#include "CFileBrowseDialog.h"
#include "CFileOpenDialog.h"
#include "CFileSaveDialog.h"
#include "COutputOptionsDlg.h"
#include "CPreviewFileSaveDialog.h"

#include "FakeShell.h"
#include "GuiTest.h"
#include "HeldShare.h"
#include "LocalizedText.h"
#include "ProfileItem.h"
#include "ProfileItemManager.h"
#include "RenameValidation.h"
#include "StandardErrorCapture.h"
#include "WindowThreadDoor.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <wx/checkbox.h>
#include <wx/dirctrl.h>
#include <wx/frame.h>
#include <wx/treectrl.h>
#include <wx/textctrl.h>

namespace {

// The settings every dialog here reads, written so that opening writes
// nothing (the working space is set and listed).
const char* kSettings = "[Last Used]\n"
                        "RGB Working Space Output Mode=1\n"
                        "RGB Working Space Name=ORVEX sRGB Display\n"
                        "Save As Basename=Trip\n"
                        "Save As Num Digits=2\n"
                        "Save As Start From=1\n"
                        "LastFileSaveAsDialogPath=/tmp\n"
                        "[Somebody Else]\n"
                        "x=1\n";

// Gives each test fresh settings, a Photos folder and message boxes that are recorded, not shown.
// The recorder is a member, so it lives exactly as long as the fixture that registers it.
class PickerTest : public ::testing::Test {
protected:
    // The settings text is written before it is installed, and both come before any dialog is
    // built in a test body.
    void SetUp() override {
        settings.Write(kSettings);
        settings.Install();
        MessageBoxService::SetCurrent(&boxes);
        // Photos starts with a.tif alone, which the listings in the tests below count on. Its one
        // byte is no picture; these dialogs are only asked to choose it, not to read it.
        std::filesystem::create_directories(settings.Dir() / "Photos");
        std::ofstream(settings.Dir() / "Photos" / "a.tif") << "x";
        // This state is reached through a static Get, so a title or image count left by one test
        // would otherwise last into the next.
        SaveSelectedState::Get() = SaveSelectedState{};
    }
    // The service holds a plain pointer to a member of the fixture, so it is cleared before the
    // fixture goes.
    void TearDown() override { MessageBoxService::SetCurrent(nullptr); }

    // Carries no trailing slash; callers add "/" and the name themselves, and compare it whole
    // with the folder a dialog reports.
    std::string Photos() const { return (settings.Dir() / "Photos").string(); }

    gui::TempSettings settings;
    // Tests of refused input expect exactly one entry here, so a second message for the same click
    // would fail them as well.
    FakeMessageBoxes boxes;
};

TEST_F(PickerTest, BrowsePickerAcceptsTheFolderOfTheSelectedFile) {
    const std::string before = settings.Read();
    CFileBrowseDialog picker(nullptr, settings.Dir().string());
    std::string buttonText;
    // The captures are by reference and the scenario runs inside ShowModal below, while the locals
    // it fills are still alive.
    gui::ModalScenario scenario([&](wxDialog* d) {
        auto* dlg = static_cast<CFileBrowseDialog*>(d);
        dlg->SelectPath(Photos() + "/a.tif");
        buttonText = d->FindWindow(kPickerSaveFolderButton)->GetLabel().utf8_string();
        EXPECT_FALSE(d->FindWindow(wxID_OK)->IsShown());
        gui::Click(d->FindWindow(kPickerSaveFolderButton));
        // The dialog may close a little after the click. 99 is neither wxID_OK nor wxID_CANCEL, so
        // the check on ShowModal fails if the fallback was needed.
        if (d->IsModal()) gui::WaitFor([d] { return !d->IsModal(); }, 3000);
        if (d->IsModal()) d->EndModal(99);
    });
    // Choosing a folder also returns wxID_CANCEL. A caller must look at folderChosen to tell a
    // chosen folder from a real cancel.
    EXPECT_EQ(picker.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(buttonText, "Save Files in \"Photos\"");
    EXPECT_EQ(CFileBrowseDialog::folderChosen(), 1);
    EXPECT_EQ(CFileBrowseDialog::folderPath(), Photos());
    EXPECT_EQ(settings.Read(), before);
}

// The names the dialog's tree lists under a folder, opening it as a user
// would.
std::vector<std::string> Listed(wxDialog* d, const std::string& folder) {
    // The tree is found by its type among the dialog's direct children, as it is not looked up by
    // an id.
    wxGenericDirCtrl* tree = nullptr;
    for (wxWindow* child : d->GetChildren())
        if (auto* found = dynamic_cast<wxGenericDirCtrl*>(child)) tree = found;
    // No tree gives an empty list, which fails the caller's comparison instead of crashing the
    // run.
    if (!tree) return {};
    // Relies on ExpandPath leaving the folder selected: the selected item is taken below as the
    // parent whose children are listed.
    tree->ExpandPath(wxString::FromUTF8(folder));
    wxTreeCtrl* items = tree->GetTreeCtrl();
    const wxTreeItemId at = items->GetSelection();
    std::vector<std::string> names;
    wxTreeItemIdValue cookie;
    // The same cookie must go through the whole walk, as it holds the place reached. A folder
    // without children gives an invalid item at once and so an empty list.
    for (wxTreeItemId item = items->GetFirstChild(at, cookie); item.IsOk(); item = items->GetNextChild(at, cookie))
        names.push_back(items->GetItemText(item).utf8_string());
    // Sorting makes the result independent of the tree's own order. It compares bytes, so capitals
    // come first: "B.JPG", "Made Later", "a.tif", "c.Zyr".
    std::sort(names.begin(), names.end());
    return names;
}

// Cameras name their files in capitals: every type of the list matches
// without regard to case, and a folder made while the dialog is shut shows
// when it comes up.
TEST_F(PickerTest, TheTreeListsFilesOfTheTypeWhateverTheirCase) {
    // Each name differs in case from its pattern: B.JPG against *.jpg, c.Zyr against *.zyr, and
    // d.txt against *.TXT.
    for (const char* name : {"B.JPG", "c.Zyr", "d.txt"}) std::ofstream(Photos() + "/" + name) << "x";
    CFileOpenDialog open(nullptr, "Images (*.zyr;*.tif;*.jpg)|*.zyr;*.tif;*.jpg|Text|*.TXT|All|*.*||", Photos());
    // Made after the dialog is built but before it is shown, so a tree filled once in the
    // constructor would miss it.
    std::filesystem::create_directories(Photos() + "/Made Later");
    std::vector<std::vector<std::string>> seen;
    gui::ModalScenario scenario([&](wxDialog* d) {
        auto* dlg = static_cast<CFileOpenDialog*>(d);
        seen.push_back(Listed(d, Photos()));
        // The index counts from 1, so 2 is the Text type. The folder stays in the list whatever
        // the type; only files are filtered.
        dlg->SelectFilterIndex(2);
        seen.push_back(Listed(d, Photos()));
        d->EndModal(wxID_CANCEL);
    });
    open.ShowModal();
    // An assertion that stops the test, since the lines below index both entries.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"B.JPG", "Made Later", "a.tif", "c.Zyr"}));
    EXPECT_EQ(seen[1], (std::vector<std::string>{"Made Later", "d.txt"}));
}

// Four folders in the folder, each with four of its own, levels deep.
void WriteFolderTree(const std::filesystem::path& folder, int levels) {
    // Ends the recursion. Three levels make 4 + 16 + 64 = 84 folders.
    if (levels == 0) return;
    for (const char* name : {"a", "b", "c", "d"}) {
        // Each name starts with its parent's, so that D holds Da to Dd and Da holds Daa to Dad; no
        // two folders share a name.
        const std::filesystem::path below = folder / (folder.filename().string() + name);
        std::filesystem::create_directories(below);
        WriteFolderTree(below, levels - 1);
    }
}

// "*" on a folder of a picker's tree opens that folder and no deeper: the
// tree's own key read every folder below it before the program answered
// again, which on "/" is the whole disk. Every picker holds such a tree.
TEST_F(PickerTest, StarOpensTheFolderOneLevelInEveryPicker) {
    // The tree below D is three levels deep so that opening one level and opening all of them give
    // clearly different counts.
    const std::string deep = (settings.Dir() / "D").string();
    WriteFolderTree(deep, 3);
    const struct {
        const char* picker;
        std::function<std::unique_ptr<FileTreeDialog>()> make;
        int keypadKey; // 0: "*" typed
    } cases[] = {
        {"Open", [&] { return std::make_unique<CFileOpenDialog>(nullptr, "All|*.*||", deep); }, 0},
        {"Open, keypad", [&] { return std::make_unique<CFileOpenDialog>(nullptr, "All|*.*||", deep); },
         WXK_NUMPAD_MULTIPLY},
        {"Choose Folder", [&] { return std::make_unique<CFileBrowseDialog>(nullptr, deep); }, 0},
        {"Save Selected As", [&] { return std::make_unique<CFileSaveDialog>(nullptr, deep); }, 0},
        {"preview's Save As", [&] { return std::make_unique<CPreviewFileSaveDialog>(nullptr, deep, "a.tif", 1); }, 0},
    };
    for (const auto& c : cases) {
        // The factory is called once per case, so each picker starts with an unread tree and is
        // destroyed before the next one is made.
        std::unique_ptr<FileTreeDialog> picker = c.make();
        bool opened = false;
        size_t read = 0;
        gui::ModalScenario scenario([&](wxDialog* d) {
            wxGenericDirCtrl* tree = nullptr;
            for (wxWindow* child : d->GetChildren())
                if (auto* found = dynamic_cast<wxGenericDirCtrl*>(child)) tree = found;
            if (tree) {
                static_cast<FileTreeDialog*>(d)->SelectPath(deep);
                wxTreeCtrl* items = tree->GetTreeCtrl();
                const wxTreeItemId folder = items->GetSelection();
                // Closed first, so that finding the folder open afterwards can only be the work of
                // the key.
                items->Collapse(folder);
                // The keys sent below go to whatever has the focus, not to a named control.
                gui::Focus(items);
                // The keypad's star has a key code of its own, so it is sent as a key and not as a
                // typed character.
                if (c.keypadKey)
                    gui::KeyHere(c.keypadKey);
                else
                    gui::TypeHere("*");
                gui::WaitFor([&] { return items->IsExpanded(folder); }, 2000);
                opened = items->IsExpanded(folder);
                // Counts all items below the folder, not just its direct children: 4 when one
                // level was read, 84 if the key had read everything. Without a tree it stays 0 and
                // the case fails.
                read = items->GetChildrenCount(folder, true);
            }
            d->EndModal(wxID_CANCEL);
        });
        picker->ShowModal();
        EXPECT_TRUE(opened) << c.picker;
        EXPECT_EQ(read, 4u) << c.picker << ": the folders read below the selected one";
    }
}

// The save pickers make folders: New Folder makes one in the shown folder
// (the next one numbered) and selects it; folders made outside show once
// their folder is opened again. A typed path still chooses as before.
TEST_F(PickerTest, SavePickersMakeNewFoldersAndShowFoldersMadeMeanwhile) {
    CFileBrowseDialog browse(nullptr, settings.Dir().string());
    std::vector<std::string> selected, afterReopen;
    gui::ModalScenario scenario([&](wxDialog* d) {
        auto* dlg = static_cast<CFileBrowseDialog*>(d);
        dlg->SelectPath(Photos());
        wxWindow* make = d->FindWindow(kPickerNewFolderButton);
        // The clicks below need the button. The dialog is ended before returning, or ShowModal
        // would go on waiting.
        if (!make) {
            ADD_FAILURE() << "no New Folder button";
            d->EndModal(wxID_CANCEL);
            return;
        }
        gui::Click(make);
        selected.push_back(dlg->GetPath());
        // The folder just made is now the selected one. Without going back to Photos, the second
        // folder would be made inside the first and need no number.
        dlg->SelectPath(Photos());
        gui::Click(make);
        selected.push_back(dlg->GetPath());
        std::filesystem::create_directories(Photos() + "/Outside");
        // The selection leaves Photos and the folder is closed, so that Listed has to open it
        // again; it is that reopening which must pick up the folder made outside.
        dlg->SelectPath(settings.Dir().string());
        wxGenericDirCtrl* tree = nullptr;
        for (wxWindow* child : d->GetChildren())
            if (auto* found = dynamic_cast<wxGenericDirCtrl*>(child)) tree = found;
        if (tree) tree->CollapsePath(wxString::FromUTF8(Photos()));
        afterReopen = Listed(d, Photos());
        d->EndModal(wxID_CANCEL);
    });
    browse.ShowModal();
    EXPECT_EQ(selected, (std::vector<std::string>{Photos() + "/New Folder", Photos() + "/New Folder (2)"}));
    EXPECT_TRUE(std::filesystem::is_directory(Photos() + "/New Folder (2)"));
    EXPECT_EQ(afterReopen, (std::vector<std::string>{"New Folder", "New Folder (2)", "Outside", "a.tif"}));

    // The Open dialog makes no folders.
    CFileOpenDialog open(nullptr, "All|*.*||", Photos());
    // The controls exist once the constructor is done, so the buttons can be looked up without
    // showing the dialog.
    EXPECT_EQ(open.FindWindow(kPickerNewFolderButton), nullptr);
    CFileSaveDialog save(nullptr, Photos());
    EXPECT_NE(save.FindWindow(kPickerNewFolderButton), nullptr);
}

// A new folder named in place, by keys as a user names it, is the folder
// the button names and the dialog chooses, under its new name on disk;
// a name left by clicking the button counts as well.
TEST_F(PickerTest, ANewFolderNamedInPlaceIsTheFolderChosen) {
    struct Case {
        const char* typed;
        bool enter;
    } cases[] = {{"Trip 2026", true}, {"Left By Click", false}};
    // Both cases use the same Photos folder. The first renames its "New Folder", so the second is
    // offered that name again, without a number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CFileSaveDialog::State().imageCount = 2;
        CFileSaveDialog save(nullptr, Photos());
        std::string buttonText;
        gui::ModalScenario scenario([&](wxDialog* d) {
            static_cast<CFileSaveDialog*>(d)->SelectPath(Photos());
            gui::Click(d->FindWindow(kPickerNewFolderButton));
            // The name's field has the focus and the whole proposed name.
            gui::Settle(100);
            gui::TypeHere(c.typed);
            // Enter ends the naming, and the button's label can then be read. In the other case
            // the click on the button is itself what ends it, so there is no label to check
            // beforehand.
            if (c.enter) {
                gui::KeyHere(WXK_RETURN);
                buttonText = d->FindWindow(kPickerSaveFolderButton)->GetLabel().utf8_string();
            }
            gui::Click(d->FindWindow(kPickerSaveFolderButton));
            if (d->IsModal()) gui::WaitFor([d] { return !d->IsModal(); }, 3000);
            if (d->IsModal()) d->EndModal(99);
        });
        save.ShowModal();
        if (c.enter) {
            EXPECT_EQ(buttonText, "Save Files in \"" + std::string(c.typed) + "\"");
        }
        EXPECT_EQ(CFileSaveDialog::folderChosen(), 1);
        // The choice is static and outlasts the dialog, but the two cases expect different paths,
        // so one left over from the first cannot satisfy the second.
        EXPECT_EQ(CFileSaveDialog::folderPath(), Photos() + "/" + c.typed);
        EXPECT_TRUE(std::filesystem::is_directory(Photos() + "/" + c.typed));
        // The folder must have been renamed: a second one made under the typed name would leave
        // this one behind.
        EXPECT_FALSE(std::filesystem::exists(Photos() + "/New Folder"));
    }
}

// However the naming of a new folder in place ends, Escape then cancels
// the picker: the name's field goes when it loses the keys, and the picker
// must not be left with no control to take them (it was, once another
// program's window had taken the focus and given it back). Every picker
// that makes folders.
TEST_F(PickerTest, EscapeCancelsThePickerHoweverTheNamingOfANewFolderEnds) {
    // The ways of ending are all tried on the sheet's save picker; the other two pickers get only
    // the loss of focus to another window.
    enum class Picker { SheetSave, Browse, PreviewSave };
    enum class End { Enter, Escape, Tab, AnotherWindow };
    const struct {
        const char* name;
        Picker picker;
        End end;
    } cases[] = {{"Enter", Picker::SheetSave, End::Enter},
                 {"Escape", Picker::SheetSave, End::Escape},
                 {"Tab", Picker::SheetSave, End::Tab},
                 {"another window, the sheet's save", Picker::SheetSave, End::AnotherWindow},
                 {"another window, the folder browser", Picker::Browse, End::AnotherWindow},
                 {"another window, the preview's save", Picker::PreviewSave, End::AnotherWindow}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the picker is built, and again in each case, as the state is static and
        // shared by them.
        CFileSaveDialog::State().imageCount = 2;
        std::unique_ptr<FileTreeDialog> picker;
        switch (c.picker) {
        case Picker::SheetSave: picker = std::make_unique<CFileSaveDialog>(nullptr, Photos()); break;
        case Picker::Browse: picker = std::make_unique<CFileBrowseDialog>(nullptr, Photos()); break;
        case Picker::PreviewSave:
            picker = std::make_unique<CPreviewFileSaveDialog>(nullptr, Photos(), "a.tif", 1);
            break;
        }
        bool naming = false;
        gui::ModalScenario scenario([&](wxDialog* d) {
            static_cast<FileTreeDialog*>(d)->SelectPath(Photos());
            gui::Click(d->FindWindow(kPickerNewFolderButton));
            // Waits until a text field has the focus, so that the ending key reaches the name's
            // field. The result is checked at the end, as a case in which no naming began would
            // prove nothing.
            naming = gui::WaitFor([] { return dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus()) != nullptr; });
            switch (c.end) {
            case End::Enter: gui::KeyHere(WXK_RETURN); break;
            // Meant for the name's field. The Escape after the switch is the one that must cancel
            // the picker.
            case End::Escape: gui::KeyHere(WXK_ESCAPE); break;
            case End::Tab: gui::KeyHere(WXK_TAB); break;
            case End::AnotherWindow: {
                auto* other = new wxFrame(nullptr, wxID_ANY, "Another program", wxPoint(900, 700), wxSize(200, 150));
                other->Show();
                gui::OnScreen(other);
                other->Raise();
                // The other window must really have become active before it goes, or the field
                // would never lose the focus and the case would test nothing.
                gui::WaitFor([other] { return other->IsActive(); });
                // A frame made with new belongs to the toolkit and is ended by Destroy, not by
                // delete.
                other->Destroy();
                d->Raise();
                // The picker has to be active again before Escape is sent, since the key goes to
                // the window that has the focus.
                gui::WaitFor([d] { return d->IsActive(); });
                gui::Delivered();
                break;
            }
            }
            // Sent to whatever has the focus, on purpose. If no control of the picker has it, the
            // key is lost, the fallback ends the dialog with 99 and the check for wxID_CANCEL
            // fails.
            gui::KeyHere(WXK_ESCAPE);
            if (d->IsModal()) gui::WaitFor([d] { return !d->IsModal(); }, 3000);
            if (d->IsModal()) d->EndModal(99);
        });
        EXPECT_EQ(picker->ShowModal(), wxID_CANCEL);
        EXPECT_TRUE(naming) << "the new folder's name was not being edited";
    }
}

// The save pickers come up, change type and go without a word from the
// toolkit on standard error.
TEST_F(PickerTest, TheSavePickersWriteNothingToStandardError) {
    // Begins before the first dialog is built and is read after both are destroyed, so what the
    // toolkit says while making or removing them counts too.
    gui::StandardErrorCapture capture;
    {
        CPreviewFileSaveDialog save(nullptr, Photos(), "a.tif", 1);
        gui::ModalScenario scenario([&](wxDialog* d) {
            // Changing the type while the dialog is up makes it update its controls, and the pause
            // lets any late complaint arrive before the end.
            static_cast<CPreviewFileSaveDialog*>(d)->SelectFilterIndex(2);
            gui::Settle(200);
            d->EndModal(wxID_CANCEL);
        });
        save.ShowModal();
    }
    {
        CFileSaveDialog::State().imageCount = 2;
        CFileSaveDialog save(nullptr, Photos());
        gui::ModalScenario scenario([&](wxDialog* d) {
            gui::Settle(200);
            d->EndModal(wxID_CANCEL);
        });
        save.ShowModal();
    }
    EXPECT_EQ(capture.Text(), "");
}

// A refused name must leave the dialog open and usable, and Cancel must then leave no folder
// chosen. The second dialog shows that the same button does accept a name that exists.
TEST_F(PickerTest, OpenDialogOpensOnlyExistingFilesAndCancelChoosesNothing) {
    const std::string before = settings.Read();
    CFileOpenDialog open(nullptr, "All|*.*||", Photos());
    gui::ModalScenario scenario([&](wxDialog* d) {
        EXPECT_EQ(d->FindWindow(kPickerOpenFolderButton)->GetLabel(), "Open \"Photos\" as Contact Sheet");
        // A file that does not exist is not opened.
        static_cast<wxTextCtrl*>(d->FindWindow(kPickerFileNameEdit))->ChangeValue("missing.tif");
        gui::Click(d->FindWindow(wxID_OK));
        EXPECT_TRUE(d->IsModal());
        gui::Click(d->FindWindow(wxID_CANCEL));
        if (d->IsModal()) gui::WaitFor([d] { return !d->IsModal(); }, 3000);
        if (d->IsModal()) d->EndModal(99);
    });
    EXPECT_EQ(open.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(CFileOpenDialog::folderChosen(), 0);

    // An existing file opens with the dialog's own button.
    CFileOpenDialog again(nullptr, "All|*.*||", Photos());
    gui::ModalScenario opens([&](wxDialog* d) {
        // A bare name is taken as lying in the shown folder: "a.tif" comes back as the full path
        // in Photos.
        static_cast<wxTextCtrl*>(d->FindWindow(kPickerFileNameEdit))->ChangeValue("a.tif");
        gui::Click(d->FindWindow(wxID_OK));
        if (d->IsModal()) gui::WaitFor([d] { return !d->IsModal(); }, 3000);
        if (d->IsModal()) d->EndModal(99);
    });
    EXPECT_EQ(again.ShowModal(), wxID_OK);
    EXPECT_EQ(again.GetPath(), Photos() + "/a.tif");
    // The dialog alone stores nothing, even after a file was opened. The last folder is kept when
    // the dialog is run through RunOpenCommand, as a test below shows.
    EXPECT_EQ(settings.Read(), before);
}

// A picture on a share that may stop answering, typed in the Open dialog's
// name field: the dialog weighs it off the window's thread (the share
// refuses and tells every call of the test's main thread, the window's
// here) and opens it.
TEST_F(PickerTest, OpenDialogWeighsATypedPathOnAShareOffTheWindowsThread) {
    lumora::test::HeldShare share;
    // Mount returns the reason it failed, or an empty string. Without a share there is nothing to
    // test, so the test is skipped.
    if (const std::string why = share.Mount(true); !why.empty()) GTEST_SKIP() << why;
    // Written through the backing path and not the shared one, so that the preparation itself does
    // not call on the share from the main thread.
    std::ofstream(share.Backing("PICTURE.JPG")) << "x";
    CFileOpenDialog open(nullptr, "All|*.*||", Photos());
    {
        // Its scope covers the whole modal run and ends before the checks that follow.
        const apptest::WindowThreadDoor door;
        gui::ModalScenario scenario([&](wxDialog* d) {
            static_cast<wxTextCtrl*>(d->FindWindow(kPickerFileNameEdit))->ChangeValue(share.Shared("PICTURE.JPG"));
            gui::Click(d->FindWindow(wxID_OK));
            if (d->IsModal()) gui::WaitFor([d] { return !d->IsModal(); }, 3000);
            if (d->IsModal()) d->EndModal(wxID_CANCEL);
        });
        EXPECT_EQ(open.ShowModal(), wxID_OK) << "the picture on the share was not opened";
    }
    EXPECT_EQ(open.GetPath(), share.Shared("PICTURE.JPG"));
    // An empty text means that no call reached the share from the window's thread; otherwise the
    // failure prints the calls.
    EXPECT_EQ(share.MainThreadCalls(), "");
    EXPECT_TRUE(boxes.shown.empty());
}

// Enter in the name field opens the file it names, and the next Open starts
// in that file's folder, which the settings keep.
TEST_F(PickerTest, EnterInTheNameFieldOpensTheFileAndTheNextOpenStartsInItsFolder) {
    const std::string other = (settings.Dir() / "Other").string();
    std::filesystem::create_directories(other);
    std::ofstream(other + "/b.tif") << "x";
    // Starts from a different folder than the one used below, so the stored value has to change
    // for the test to pass.
    ProfileItemManager().SetString(PI_LAST_FILE_OPEN_PATH, Photos());
    std::vector<std::string> opened;
    // Stands in for the real opening and only notes the path, so the test sees what would be
    // opened and how often.
    auto open = [&](const std::string& path) { opened.push_back(path); };
    {
        gui::ModalScenario scenario([&](wxDialog* d) {
            auto* name = static_cast<wxTextCtrl*>(d->FindWindow(kPickerFileNameEdit));
            name->ChangeValue(other + "/b.tif");
            gui::Key(name, WXK_RETURN);
            if (d->IsModal()) gui::WaitFor([d] { return !d->IsModal(); }, 3000);
            EXPECT_FALSE(d->IsModal()) << "Enter did not open the file";
            if (d->IsModal()) d->EndModal(wxID_CANCEL);
        });
        // The command makes and shows the dialog itself and returns no code checked here, which is
        // why the scenario checks the closing.
        RunOpenCommand(nullptr, open);
    }
    EXPECT_EQ(opened, std::vector<std::string>{other + "/b.tif"});
    std::string stored;
    ProfileItemManager().GetString(PI_LAST_FILE_OPEN_PATH, stored);
    // The folder is stored without the file's name.
    EXPECT_EQ(stored, other);

    std::string startedIn;
    {
        gui::ModalScenario scenario([&](wxDialog* d) {
            // Nothing has been selected yet, so the path is the folder the dialog started in.
            startedIn = static_cast<CFileOpenDialog*>(d)->GetPath();
            d->EndModal(wxID_CANCEL);
        });
        RunOpenCommand(nullptr, open);
    }
    EXPECT_EQ(startedIn, other);
    // Still one: cancelling the second dialog must not call the opener.
    EXPECT_EQ(opened.size(), 1u);
}

// A refused rename keeps the dialog open, tells the user once and puts the focus in the field to
// correct. A cancel afterwards must leave the settings as they were, although several controls
// were changed.
TEST_F(PickerTest, SaveSelectedRejectsABadRenameAndCancelStoresNothing) {
    const std::string before = settings.Read();
    CFileSaveDialog::State().title = "Save Selected As";
    CFileSaveDialog::State().imageCount = 20;
    CFileSaveDialog save(nullptr, Photos());
    gui::ModalScenario scenario([&](wxDialog* d) {
        auto* dlg = static_cast<CFileSaveDialog*>(d);
        EXPECT_EQ(d->GetTitle(), "Save Selected As");
        // "Trip" comes from the base name in kSettings.
        EXPECT_EQ(static_cast<wxTextCtrl*>(d->FindWindow(kRenameBaseNameEdit))->GetValue(), "Trip");
        gui::Click(d->FindWindow(kRenameFilesBox));
        EXPECT_TRUE(d->FindWindow(kRenameDigitsEdit)->IsEnabled());
        auto* base = static_cast<wxTextCtrl*>(d->FindWindow(kRenameBaseNameEdit));
        base->ChangeValue("a:b"); // pasted: the field lets it in
        // The digits are cut to 1 for twenty images too, yet a single message is expected, with
        // the focus on the base name.
        static_cast<wxTextCtrl*>(d->FindWindow(kRenameDigitsEdit))->ChangeValue("1");
        gui::Click(d->FindWindow(kPickerSaveFolderButton));
        EXPECT_TRUE(d->IsModal());
        EXPECT_EQ(wxWindow::FindFocus(), base);
        // As Is disables Open With and Options.
        dlg->SelectFilterIndex(3);
        EXPECT_FALSE(d->FindWindow(kSaveOpenWithBox)->IsEnabled());
        EXPECT_FALSE(d->FindWindow(kSaveOptionsButton)->IsEnabled());
        gui::Click(d->FindWindow(wxID_CANCEL));
        if (d->IsModal()) gui::WaitFor([d] { return !d->IsModal(); }, 3000);
        if (d->IsModal()) d->EndModal(99);
    });
    EXPECT_EQ(save.ShowModal(), wxID_CANCEL);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The expected text is looked up as the dialog's would be, so the check does not hang on one
    // language's wording.
    EXPECT_EQ(boxes.shown[0], LoadTranslatedString(60017) + LoadTranslatedString(62064));
    EXPECT_EQ(CFileSaveDialog::folderChosen(), 0);
    EXPECT_EQ(settings.Read(), before);
}

TEST_F(PickerTest, SaveSelectedOpenWithBoxIsStoredWhenClicked) {
    // Set up before the dialog is built, as the box's label names the program by the last part of
    // this path: /usr/bin/gimp gives "gimp".
    FakeLauncher launcher("/usr/bin/gimp");
    CFileSaveDialog::State().imageCount = 2;
    CFileSaveDialog save(nullptr, Photos());
    gui::ModalScenario scenario([&](wxDialog* d) {
        EXPECT_EQ(d->FindWindow(kSaveOpenWithBox)->GetLabel(), "Open With \"gimp\"");
        gui::Click(d->FindWindow(kSaveOpenWithBox));
        // The box must have taken its click before the save button closes the dialog, or the old
        // value could be the one stored.
        gui::WaitFor([d] { return static_cast<wxCheckBox*>(d->FindWindow(kSaveOpenWithBox))->GetValue(); }, 2000);
        gui::Click(d->FindWindow(kPickerSaveFolderButton));
        if (d->IsModal()) gui::WaitFor([d] { return !d->IsModal(); }, 3000);
        if (d->IsModal()) d->EndModal(99);
    });
    save.ShowModal();
    EXPECT_NE(settings.Read().find("TIFF Open With=1"), std::string::npos);
    EXPECT_EQ(CFileSaveDialog::folderChosen(), 1);
    EXPECT_EQ(CFileSaveDialog::folderPath(), Photos());
}

// An integer outside 10 to 400 is refused when OK is clicked, not while it is typed, and the
// dialog stays open.
TEST_F(PickerTest, PreferencesRejectAnInvalidPercentAndCancelStoresNothing) {
    const std::string before = settings.Read();
    COutputOptionsDlg prefs(nullptr);
    // Set before the dialog is shown. With JPEG as the format, the linear mode is disabled and the
    // JPEG quality choice enabled.
    prefs.SetInitialFormat(kFormatJPEG);
    gui::ModalScenario scenario([&](wxDialog* d) {
        EXPECT_FALSE(d->FindWindow(kOptLinearMode)->IsEnabled());
        EXPECT_TRUE(d->FindWindow(kOptJpegBest)->IsEnabled());
        gui::Click(d->FindWindow(kOptResizeEnable));
        // The percent field is disabled until resizing is on, and it follows the click with a
        // delay; typing earlier would be lost.
        ASSERT_TRUE(gui::WaitFor([d] { return d->FindWindow(kOptPercent)->IsEnabled(); }, 2000));
        auto* percent = static_cast<wxTextCtrl*>(d->FindWindow(kOptPercent));
        // Selecting everything lets the typed digit replace the old value and not join it, which
        // gives exactly "5", below the lower limit.
        percent->SelectAll();
        gui::Type(percent, "5");
        EXPECT_EQ(percent->GetValue(), "5");
        gui::Click(d->FindWindow(wxID_OK));
        EXPECT_TRUE(d->IsModal());
        EXPECT_EQ(wxWindow::FindFocus(), percent);
        // Typing into the sizes follows the proportions.
        auto* height = static_cast<wxTextCtrl*>(d->FindWindow(kOptPixelHeight));
        // SetValue sends a text event, as typing does, and ChangeValue would not, so the sizes
        // would not follow. 1200 pixels at a resolution of 100 give a print height of 12.
        height->SetValue("1200");
        EXPECT_EQ(static_cast<wxTextCtrl*>(d->FindWindow(kOptPrintHeight))->GetValue(), "12");
        gui::Click(d->FindWindow(wxID_CANCEL));
        if (d->IsModal()) gui::WaitFor([d] { return !d->IsModal(); }, 3000);
        if (d->IsModal()) d->EndModal(99);
    });
    EXPECT_EQ(prefs.ShowModal(), wxID_CANCEL);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Please enter an integer between 10 and 400.");
    EXPECT_EQ(settings.Read(), before);
}

// One option is changed and the rest left alone, so the stored text shows both the clicked value
// and the defaults the dialog writes out.
TEST_F(PickerTest, PreferencesOkStoresTheValues) {
    COutputOptionsDlg prefs(nullptr);
    gui::ModalScenario scenario([&](wxDialog* d) {
        gui::Click(d->FindWindow(kOpt16Bit));
        gui::Click(d->FindWindow(wxID_OK));
        if (d->IsModal()) gui::WaitFor([d] { return !d->IsModal(); }, 3000);
        if (d->IsModal()) d->EndModal(99);
    });
    EXPECT_EQ(prefs.ShowModal(), wxID_OK);
    const std::string text = settings.Read();
    // The first line is the clicked option and the next three are untouched defaults. The last is
    // a section the dialog does not own, which must survive the writing.
    for (const char* line : {"TIFF 10-12 Bit=1", "resize percent=100", "TIFF Resolution=100",
                             "resize pixel width=640.000", "[Somebody Else]"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

} // namespace
