/*
 * Checks how a path finds its document template, how the recent files are kept and stored, which
 * strings the open picker shows, and when a file can be sent to another program. The functions
 * take no store as an argument, so a FakeProfileStore has to be alive before a call that reads or
 * writes settings. Menu changes land in a FakeMenu, while the tests for programs use real files in
 * a temporary folder. The order of the templates matters beyond the list itself, because
 * TemplateIndexForPath answers with a position in it.
 */
#include "DocumentTemplates.h"
#include "FakeMenu.h"
#include "FakeShell.h"
#include "OpenFileFilter.h"
#include "RecentFileList.h"
#include "SendToMenuItem.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(DocumentTemplates, OrderStringsAndMatching) {
    const auto& t = DocumentTemplates();
    // Stops the test on another size, since the loop below indexes five ids by the same counter.
    ASSERT_EQ(t.size(), 5u);
    const int ids[] = {130, 129, 148, 131, 140};
    for (size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i].resourceId, ids[i]);
    const DocStringFields raw = SplitDocString(t[2].docString);
    EXPECT_EQ(raw.windowTitle, "");
    EXPECT_EQ(raw.docName, "Zyn Raw");
    EXPECT_EQ(raw.fileNewName, "Zyn Raw File");
    EXPECT_EQ(raw.filterName, "Zyn Raw Files (*.zyr)");
    EXPECT_EQ(raw.filterExt, ".zyr");
    EXPECT_EQ(raw.regFileTypeId, "ZynRawFile");
    EXPECT_EQ(raw.regFileTypeName, "Zyn Raw File");
    EXPECT_EQ(SplitDocString(t[4].docString).regFileTypeId, "Lumora");

    // The folder flag is looked at before the extension, so a folder named "dir.jpg" gives 0 and
    // not 3. Extensions match in either case, and a dot in a parent folder, as in "/p.tif/x", is
    // not taken for one.
    struct Case {
        const char* path;
        bool folder;
        int index;
    } cases[] = {
        {"/p/a.zyr", false, 2},
        {"/p/A.ZYR", false, 2},
        {"/p/b.Tif", false, 1},
        {"/p/c.jpg", false, 3},
        {"/p/dir.jpg", true, 0},
        {"/p/folder", true, 0},
        // Any other file goes to the raw preview, whose kinds decide (a
        // newest-model raw file among them).
        {"/p/n.ZPX", false, 2},
        {"/p/d.txt", false, 2},
        {"/p/noext", false, 2},
        {"/p.tif/x", false, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(TemplateIndexForPath(c.path, c.folder), c.index) << c.path;
}

// Each open adds to the list on the window's thread: the settings file
// is written once for the whole list, not once an entry.
TEST(RecentFiles, TheListReachesTheStoreInOneWrite) {
    FakeProfileStore store;
    RecentFileList list;
    list.Add("/p/1");
    list.Add("/p/2");
    list.Save();
    EXPECT_EQ(store.writesTogether, 1);
    // Eight writes in total hold only if Add leaves the store alone and Save does the writing.
    // Writing the empty entries clears what a longer list may have left there.
    EXPECT_EQ(store.writes.size(), 8u) << "every entry is written, the empty ones too";
    EXPECT_EQ((store.values[{"Recent File List", "File1"}]), "/p/2");
    EXPECT_EQ((store.values[{"Recent File List", "File3"}]), "");
}

TEST(RecentFiles, ReplaceKeepsEightNewestFirst) {
    FakeProfileStore store;
    RecentFileList list;
    // Ten entries go in and the two oldest, 1 and 2, drop out.
    for (int i = 1; i <= 10; ++i) list.Add("/p/" + std::to_string(i));
    ASSERT_EQ(list.Entries().size(), 8u);
    EXPECT_EQ(list.Entries().front(), "/p/10");
    EXPECT_EQ(list.Entries().back(), "/p/3");
    list.Add("/p/5"); // moves up
    EXPECT_EQ(list.Entries()[0], "/p/5");
    EXPECT_EQ(list.Entries().size(), 8u);

    // The new path goes to the front instead of taking the old one's place, and the list is stored
    // without a call to Save.
    list.Replace("/p/7", "/p/seven");
    EXPECT_EQ(list.Entries()[0], "/p/seven");
    EXPECT_EQ(std::count(list.Entries().begin(), list.Entries().end(), "/p/7"), 0);
    EXPECT_EQ(list.Entries().size(), 8u);
    EXPECT_EQ((store.values[{"Recent File List", "File1"}]), "/p/seven");

    // Not listed, or listed in another case: nothing changes.
    const auto before = list.Entries();
    store.writes.clear();
    list.Replace("/p/missing", "/p/new");
    list.Replace("/P/5", "/p/new");
    EXPECT_EQ(list.Entries(), before);
    EXPECT_TRUE(store.writes.empty());

    // A second list reads back the order that Replace stored, including the earlier move of
    // "/p/5".
    RecentFileList again;
    again.Load();
    EXPECT_EQ(again.Entries(), list.Entries());
}

TEST(OpenPicker, FilterEntriesAndFolder) {
    FakeProfileStore store;
    const std::vector<FileFilterEntry> entries = OpenFilterEntries();
    EXPECT_EQ(entries, (std::vector<FileFilterEntry>{{"Zyn TIFF Files (*.tif)", "*.tif"},
                                                     {"Zyn Raw Files (*.zyr)", "*.zyr"},
                                                     {"Zyn JPEG Files (*.jpg)", "*.jpg"},
                                                     {"Zyn Image Files (*.zyr;*.tif;*.jpg)", "*.zyr;*.tif;*.jpg"},
                                                     {"All Files (*.*)", "*.*"}}));
    // The picker starts on the entry that covers the three image kinds together.
    EXPECT_EQ(entries[kOpenFilterInitialIndex].pattern, "*.zyr;*.tif;*.jpg");
    // Label and pattern alternate with a bar between them; 30 characters reach just into the
    // second label.
    EXPECT_EQ(OpenFilterWildcard().substr(0, 30), "Zyn TIFF Files (*.tif)|*.tif|Z");
    EXPECT_EQ(OpenDialogTitle(), "Open Zyn Lumora Contact Sheet or Image File");
    EXPECT_EQ(OpenDialogStartFolder(), "");
    RememberOpenFolder("/home/ann/shoot");
    EXPECT_EQ(OpenDialogStartFolder(), "/home/ann/shoot");
}

TEST(SendTo, ItemAndOpenWithProgram) {
    FakeProfileStore store;
    // The item starts enabled, so the check below proves that a missing path turns it off.
    FakeMenu menu({{33108, true, {}}});
    UpdateSendToMenuItem(menu);
    EXPECT_FALSE(menu.At(33108).enabled);

    // A Linux program's name is shown whole.
    SetOpenWithProgram("/usr/bin/gimp-2.10", menu);
    EXPECT_EQ(store.Value("Send Files To Path"), "/usr/bin/gimp-2.10");
    EXPECT_TRUE(menu.At(33108).enabled);
    EXPECT_EQ(menu.At(33108).label, "S&end To: gimp-2.10\tCtrl+L");
    EXPECT_EQ(OpenWithStartFolder(), "/usr/bin");
    EXPECT_EQ(OpenWithFilter(), "Programs (*)|*||");

    // A path that ends in "/" has no name: enabled, label kept.
    FakeMenu other({{33108, true, {}}});
    other.SetLabel(33108, "as it was");
    store.Set("Send Files To Path", "/opt/");
    UpdateSendToMenuItem(other);
    EXPECT_TRUE(other.At(33108).enabled);
    EXPECT_EQ(other.At(33108).label, "as it was");
}

TEST(SendTo, OnlyRunnableFilesArePrograms) {
    namespace fs = std::filesystem;
    const lumora::test::TempFolder folder;
    const fs::path& dir = folder.path();
    // The modes are set explicitly below, because a new file's mode depends on the umask and has
    // no execute bit.
    std::ofstream(dir / "editor") << "#!/bin/sh\n";
    std::ofstream(dir / "notes.txt") << "text\n";
    ::chmod((dir / "editor").c_str(), 0755);
    ::chmod((dir / "notes.txt").c_str(), 0644);
    EXPECT_TRUE(IsRunnableProgram((dir / "editor").string()));
    EXPECT_FALSE(IsRunnableProgram((dir / "notes.txt").string()));
    // A directory usually has execute bits as well, so looking at the mode alone would let it
    // through.
    EXPECT_FALSE(IsRunnableProgram(dir.string()));
    EXPECT_FALSE(IsRunnableProgram((dir / "missing").string()));
    EXPECT_FALSE(IsRunnableProgram(""));
}

TEST(SendTo, TheCommandIsOfferedForAnEditorThatExistsAndSomethingToSend) {
    const lumora::test::TempFolder folder;
    const std::filesystem::path& dir = folder.path();
    // This file never gets an execute bit and still counts: SendToEnabled asks for an existing
    // file, not for a runnable one.
    std::ofstream(dir / "editor") << "#!/bin/sh\n";
    FakeProfileStore store;
    // A path with a trailing slash is refused here, though UpdateSendToMenuItem leaves the item
    // enabled for one; the two follow different rules.
    struct Row {
        std::string editor;
        bool selectionEmpty;
        bool enabled;
    } rows[] = {
        {(dir / "editor").string(), false, true},
        // The sheet with nothing selected has nothing to send.
        {(dir / "editor").string(), true, false},
        {"", false, false},
        {(dir / "gone").string(), false, false},
        {dir.string(), false, false},
        {dir.string() + "/", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.editor + (row.selectionEmpty ? " (nothing selected)" : ""));
        // The editor is read from the store at the call, so one store serves for the whole table.
        store.Set("Send Files To Path", row.editor);
        EXPECT_EQ(SendToEnabled(row.selectionEmpty), row.enabled);
    }
}

} // namespace
