// The Lumora program driven by keys and clicks as a user drives it: the crop
// ratio dialog from the View menu and from the Image Controls bar with a
// crop of that ratio, levels typed with Preview ticked, the Open
// dialog's name field, a session of a folder and three images that
// leaves standard error empty, an adjustment dialog shown whole over a
// maximised frame while the window manager lags, and "*" in the pickers'
// folder trees.
//
// Screenshots (tests/output/program/<test>/):
//   exposure-over-maximised-frame.png  Exposure Compensation over the
//                                      maximised frame, centred, whole
//   star-in-open.png,                  a folder of the picker's tree opened
//   star-in-save-selected.png          by "*", one level
#include "ProgramFixture.h"

#include <signal.h>

namespace {

// The Image Controls bar's crop list, by its id in the window texts.
constexpr int kCropList = 1172;

class DialogsJourney : public ProgramTest {
protected:
    void Shot(const std::string& name) {
        // Once the display stands still.
        const fs::path shot = out_ / (name + ".png");
        Shoot(shot, 300ms);
    }
    // The bars float in a cascade over one another; the two above the
    // Image Controls bar step aside.
    static void UncoverImageControls() {
        for (const char* bar : {"^Output Histogram$", "^Image Info$"}) {
            const std::string id = FindWindow(bar, 5);
            if (!id.empty()) std::system(("xdotool windowmove --sync " + id + " 700 700").c_str());
        }
    }
    // A control's text and place by its id, as the window texts show it.
    static std::optional<std::pair<std::string, WindowBox>> ControlById(const std::string& window, int id) {
        std::istringstream in(ReadFile(CurrentTexts()));
        const std::string prefix = "control " + window + " | " + std::to_string(id) + " | ";
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(prefix, 0) != 0) continue;
            const std::optional<TextPlace> at = PlaceAtEnd(line);
            if (!at || at->bar < prefix.size()) continue;
            return std::pair{line.substr(prefix.size(), at->bar - prefix.size()), at->box};
        }
        return std::nullopt;
    }
    // Image > Exposure and Tone over the preview, Preview ticked, and a
    // level typed key by key into the shadow field as a user types: each
    // key is previewed (the Image Controls bar shows the level), and the
    // field keeps the caret, so 0.16 reads 0.2 (one decimal kept). Cancel
    // takes the preview back.
    // The dialog is first moved aside while the program is too busy to
    // tell where its controls went (stopped, here): the click on Preview
    // waits until the program's texts place the dialog where the display
    // has it.
    void TypeLevelsWithPreview(const Process& p, const std::string& frame) {
        constexpr int kShadow = 1314, kBarShadow = 1212;
        ASSERT_TRUE(OpenMenu(frame, "key alt+i", "Image"));
        Keys("key o");
        const std::string dialog = FindWindow("^Exposure and Tone$", 10);
        ASSERT_FALSE(dialog.empty()) << "no Exposure and Tone dialog";
        ASSERT_TRUE(WaitPlaced("Exposure and Tone"));
        const std::optional<WindowBox> first = WindowGeometry(dialog);
        ASSERT_TRUE(first);
        ASSERT_EQ(kill(p.pid, SIGSTOP), 0);
        std::system(("xdotool windowmove " + dialog + " " + std::to_string(std::max(first->x - 120, 0)) + " " +
                     std::to_string(first->y + 90))
                        .c_str());
        const bool moved = WaitUntil([&] {
            const std::optional<WindowBox> now = WindowGeometry(dialog);
            return now && (now->x != first->x || now->y != first->y);
        });
        std::string seen;
        const bool told = Placed("Exposure and Tone", {}, &seen);
        kill(p.pid, SIGCONT);
        ASSERT_TRUE(moved) << "the window manager did not move the dialog";
        EXPECT_FALSE(told) << "a stopped program's texts followed its dialog: " << seen;
        ClickControl("Exposure and Tone", "Preview");
        ASSERT_TRUE(WaitUntil([] {
            return WindowText(CurrentTexts(), "control Exposure and Tone | 1336 | Preview | ").find("(checked)") !=
                   std::string::npos;
        })) << "Preview is not ticked";
        std::optional<std::pair<std::string, WindowBox>> shadow, bar;
        ASSERT_TRUE(WaitUntil([&] { return (shadow = ControlById("Exposure and Tone", kShadow)).has_value(); }));
        ClickMiddle(shadow->second);
        KeysTo(dialog, "key ctrl+a");
        // Each key once the one before has been previewed.
        const struct {
            const char* key;
            const char* shown;
            const char* previewed;
        } keys[] = {{"0", "0", "0.0"}, {"period", "0.", "0.0"}, {"1", "0.1", "0.1"}, {"6", "0.2", "0.2"}};
        for (const auto& k : keys) {
            Keys(std::string("key ") + k.key);
            WaitNoProgressWindow();
            EXPECT_TRUE(WaitUntil([&] {
                shadow = ControlById("Exposure and Tone", kShadow);
                bar = ControlById("Image Controls", kBarShadow);
                return shadow && shadow->first == k.shown && bar && bar->first == k.previewed;
            })) << "after the key "
                << k.key << " the field reads " << (shadow ? shadow->first : "nothing") << ", not " << k.shown
                << ", and the bar " << (bar ? bar->first : "nothing") << ", not " << k.previewed;
        }
        Shot("levels-typed-with-preview");
        KeysTo(dialog, "key Escape");
        EXPECT_TRUE(WaitUntil([] { return !IsVisible("^Exposure and Tone$"); }));
        EXPECT_TRUE(WaitUntil([&] {
            bar = ControlById("Image Controls", kBarShadow);
            return bar && bar->first == "0.0";
        })) << "Cancel left the bar at "
            << (bar ? bar->first : "nothing");
    }
    // The place of a tree's selected item of the window, as the window
    // texts show it, when it is the one named.
    static std::optional<WindowBox> SelectedItem(const std::string& window, const std::string& name) {
        std::istringstream in(ReadFile(CurrentTexts()));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("selected item " + window, 0) != 0) continue;
            // selected item owner | text | x,y,w,h
            const std::optional<TextPlace> at = PlaceAtEnd(line);
            const size_t a = !at || at->bar == 0 ? std::string::npos : line.rfind(" | ", at->bar - 1);
            if (a != std::string::npos && line.substr(a + 3, at->bar - a - 3) == name) return at->box;
        }
        return std::nullopt;
    }
    // Closes the program as the window manager would and waits for its end,
    // answering No where it asks to save a changed preview. A frame under a
    // progress window (an image still rendering) takes no close, as a user
    // finds: the close waits for it to go.
    void CloseProgram(Process& p, const std::string& frame) {
        EXPECT_TRUE(WaitUntil([] { return !ProgressWindowUp(); }, 30s));
        ASSERT_EQ(std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str()), 0);
        int status = -1;
        for (int i = 0; i < 4 && (status = WaitExit(p, 3s)) == -1; ++i) {
            const std::string question = FirstVisible("^Zyn Lumora$");
            if (!question.empty()) KeysTo(question, "key alt+n");
        }
        if (status == -1) status = WaitExit(p, 10s);
        EXPECT_EQ(status, 0) << ReadFile(p.stderrFile);
    }
};

// The ratio dialog's parts are height then width, as the fixed ratios read;
// a part of 0 keeps OK disabled; the menu and the bar show the whole label;
// choosing "Other" in the bar again reopens the dialog. 2 X 3 then crops
// a raw file's preview as "2 X 3 Landscape" does, wider than high; over it
// the level fields of Exposure and Tone take typed keys with Preview ticked.
TEST_F(DialogsJourney, CropRatioHeightFirstThenTypedLevels) {
    Process p;
    const std::string frame = StartOnSampleFolder(p);
    ASSERT_FALSE(frame.empty());
    UncoverImageControls();

    // View > Crop Mode > Other...
    KeysTo(frame, "key alt+v");
    Keys("key r");
    Keys("key o");
    // The toolkit may open the submenu without entering it.
    if (FindWindow("^Crop Aspect Ratio$", 1).empty()) {
        Keys("key Right");
        Keys("key o");
    }
    std::string dialog = FindWindow("^Crop Aspect Ratio$", 5);
    ASSERT_FALSE(dialog.empty()) << "the menu did not open the dialog";
    KeysTo(dialog, "key ctrl+a type 2");
    KeysTo(dialog, "key Tab ctrl+a type 0");
    Shot("crop-zero-keeps-ok-disabled");
    // A click on OK while disabled does nothing.
    bool enabled = true;
    EXPECT_TRUE(WaitUntil([&] { return ControlBox(CurrentTexts(), "Crop Aspect Ratio", "OK", &enabled) && !enabled; }))
        << "OK is not disabled";
    ASSERT_TRUE(WaitPlaced("Crop Aspect Ratio"));
    if (const std::optional<WindowBox> ok = ControlBox(CurrentTexts(), "Crop Aspect Ratio", "OK")) ClickMiddle(*ok);
    EXPECT_TRUE(IsVisible("^Crop Aspect Ratio$")) << "OK took a part of 0";
    KeysTo(dialog, "key ctrl+a type 3");
    Shot("crop-2-by-3-typed");
    ClickControl("Crop Aspect Ratio", "OK");
    EXPECT_TRUE(WaitUntil([&] { return !IsVisible("^Crop Aspect Ratio$"); })) << "OK did not end the dialog";

    // The menu's item reads the ratio as typed, height part first.
    KeysTo(frame, "key alt+v");
    Keys("key r");
    EXPECT_TRUE(WaitUntil([] {
        return WindowText(CurrentTexts(), "menu View/Crop Mode | &Other (2.00 X 3.00)...").rfind(" (checked)", 0) == 0;
    })) << "the menu does not read Other (2.00 X 3.00), checked";
    Shot("crop-menu-other-2-by-3");
    Keys("key Escape");
    Keys("key Escape");
    Shot("crop-bar-other-2-by-3");

    // The bar's crop choice shows "Other" already; a click opens its list
    // on that item and Enter chooses it again.
    const std::string controls = FindWindow("^Image Controls$", 5);
    ASSERT_FALSE(controls.empty());
    // The list takes Enter once it is open: sent sooner, Enter reaches the
    // bar, and a busy program may take the click late.
    const std::string cropList = "control Image Controls | " + std::to_string(kCropList) + " | ";
    const std::optional<TextPlace> crop = PlaceAtEnd(WindowText(CurrentTexts(), cropList));
    ASSERT_TRUE(crop) << "no crop list on the bar";
    ClickMiddle(crop->box);
    ASSERT_TRUE(WaitUntil([] {
        return HasWindowTextLine(CurrentTexts(), "list open Image Controls | " + std::to_string(kCropList));
    })) << "the crop list did not open";
    Shot("crop-bar-list-open");
    Keys("key Return");
    dialog = FindWindow("^Crop Aspect Ratio$", 5);
    EXPECT_FALSE(dialog.empty()) << "choosing Other again in the bar did not open the dialog";
    if (!dialog.empty()) {
        Shot("crop-dialog-reopened-from-bar");
        KeysTo(dialog, "key Escape");
    }
    if (IsVisible("^Crop Aspect Ratio$")) ClickControl("Crop Aspect Ratio", "Cancel");

    // A newest model's raw file in a preview; the crop tool from the
    // picture's context menu (Tools shares its key with Tag: Right opens the
    // one chosen).
    const fs::path raw = root_ / "NEW01.ZPX";
    ASSERT_EQ(
        std::system(((BinDir() / "zprowrite").string() + " '" + raw.string() + "' --size 600x400 >/dev/null").c_str()),
        0);
    Process open = Start({raw.string()});
    EXPECT_EQ(WaitExit(open, kHandOver), 0) << ReadFile(open.stderrFile);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - NEW01.ZPX")) << WindowName(frame);
    WaitNoProgressWindow();
    const std::optional<WindowBox> box = WindowGeometry(frame);
    ASSERT_TRUE(box);
    const int cx = box->x + box->width / 2, cy = box->y + box->height / 2;
    const auto sizePane = [] { return StatusPane(4); };
    // Each key waits for the menu it is meant for.
    bool cropTool = false;
    for (const char* picks : {"t", "t t", "t t t"}) {
        DesktopPointer::Click(cx, cy, 3);
        if (WaitUntil([] { return ContextMenuOpen(CurrentTexts()) && PopupHoldsKeys(); }, 5s)) {
            Keys(std::string("key --delay 150 ") + picks + " Right");
            if (WaitUntil([] { return ContextMenuOpen(CurrentTexts(), "/Tools") && PopupHoldsKeys(); }, 3s))
                Keys("key c");
        }
        Keys("key Escape"); // a menu left open when the keys missed
        DesktopPointer::MoveTo(cx - 40, cy - 40);
        if ((cropTool = WaitUntil([&] { return sizePane().rfind("width: ", 0) == 0; }, 3s))) break;
    }
    ASSERT_TRUE(cropTool) << "no crop tool: the pane reads " << sizePane();
    // A new rectangle dragged as far down as across, at a hand's pace. The
    // pane shows the crop as it grows, and is read once the release is
    // taken.
    const int x0 = cx - 60, y0 = cy - 60, x1 = cx + 60, y1 = cy + 60;
    std::vector<std::pair<int, int>> drag;
    for (int step = 0; step <= 10; ++step) drag.emplace_back(x0 + step * (x1 - x0) / 10, y0 + step * (y1 - y0) / 10);
    ASSERT_TRUE(DragInProgram(CurrentTexts(), drag)) << "the program did not take the drag";
    int width = 0, height = 0;
    EXPECT_EQ(std::sscanf(sizePane().c_str(), "width: %d, height: %d", &width, &height), 2) << sizePane();
    Shot("crop-2-by-3-drawn");
    std::printf("the 2 X 3 crop drawn: %d x %d\n", width, height);
    EXPECT_GT(width, height) << "2 X 3 cropped portrait";
    EXPECT_NEAR(double(height) / std::max(width, 1), 2.0 / 3.0, 0.05) << width << " x " << height;

    ASSERT_NO_FATAL_FAILURE(TypeLevelsWithPreview(p, frame));

    CloseProgram(p, frame);
    EXPECT_EQ(Setting("Last Used", "Crop Mode"), "8");
    EXPECT_EQ(Setting("Last Used", "Constrained Crop Height X 10000"), "20000");
    EXPECT_EQ(Setting("Last Used", "Constrained Crop Width X 10000"), "30000");
    EXPECT_EQ(ReadFile(p.stderrFile), "");
}

// A newest model's raw file in a preview: Exposure Compensation, then
// Exposure and Tone, each opened, Preview ticked with nothing moved, and
// Cancel. Nothing was changed, so the title keeps its name without the
// changed mark and closing asks nothing. The second file was saved at
// +0.3 EV by a driver that keeps exposure in thirds of a stop: the dialogs
// show three tenths and hand back the file's own exposure.
TEST_F(DialogsJourney, PreviewTickedThenCancelLeavesANewestRawFileUnchanged) {
    Process p;
    const std::string frame = StartOnSampleFolder(p);
    ASSERT_FALSE(frame.empty());
    const struct {
        const char* name;
        const char* options;
    } files[] = {{"NEW01.ZPX", ""}, {"NEW03.ZPX", " --float 1800=10:0.33333334"}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const fs::path raw = root_ / f.name;
        ASSERT_EQ(std::system(((BinDir() / "zprowrite").string() + " '" + raw.string() + "' --size 3000x2000" +
                               f.options + " >/dev/null")
                                  .c_str()),
                  0);
        Process open = Start({raw.string()});
        EXPECT_EQ(WaitExit(open, kHandOver), 0) << ReadFile(open.stderrFile);
        const std::string title = std::string("Zyn Lumora - ") + f.name;
        ASSERT_TRUE(WaitForName(frame, title, 60)) << WindowName(frame);
        WaitNoProgressWindow();
        const struct {
            const char* dialog;
            const char* item;
            const char* key;
            int preview;
        } dialogs[] = {{"Exposure Compensation", "&Exposure Compensation...", "e", 1341},
                       {"Exposure and Tone", "Exposure and T&one...", "o", 1336}};
        for (const auto& d : dialogs) {
            SCOPED_TRACE(d.dialog);
            const std::string pattern = std::string("^") + d.dialog + "$";
            // The menu's items are weighed as it opens: one opened while the
            // preview still takes its picture in offers none of them, and is
            // opened again once the picture is in.
            const std::string itemLine = std::string("menu Image | ") + d.item;
            ASSERT_TRUE(WaitUntil(
                [&] {
                    if (!OpenMenu(frame, "key alt+i", "Image")) return false;
                    std::istringstream in(ReadFile(CurrentTexts()));
                    for (std::string line; std::getline(in, line);)
                        if (line == itemLine) return true;
                    Keys("key Escape");
                    WaitForMenu("Image", false);
                    return false;
                },
                60s))
                << "the Image menu never offered " << d.item;
            Keys(std::string("key ") + d.key);
            const std::string dialog = FindWindow(pattern, 30);
            ASSERT_FALSE(dialog.empty()) << "no " << d.dialog << " dialog";
            const std::string previewLine =
                std::string("control ") + d.dialog + " | " + std::to_string(d.preview) + " | Preview | ";
            ASSERT_TRUE(WaitUntil([&] { return !WindowText(CurrentTexts(), previewLine).empty(); }))
                << "the dialog's Preview box is not listed";
            ClickControl(d.dialog, "Preview");
            ASSERT_TRUE(WaitUntil([&] {
                return WindowText(CurrentTexts(), previewLine).find("(checked)") != std::string::npos;
            })) << "Preview is not ticked";
            WaitNoProgressWindow();
            Shot(std::string("preview-ticked-") + d.key + "-" + f.name);
            KeysTo(dialog, "key Escape");
            ASSERT_TRUE(WaitUntil([&] { return !IsVisible(pattern); })) << "Cancel did not end the dialog";
            WaitNoProgressWindow();
            EXPECT_EQ(WindowName(frame), title) << "the preview is marked changed";
        }
        Shot(std::string("cancelled-unchanged-") + f.name);
        // File > Close asks nothing of an unchanged preview.
        ASSERT_TRUE(CloseFromFileMenu(frame));
        EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - Sample Folder")) << WindowName(frame);
        EXPECT_FALSE(IsVisible("^Zyn Lumora$")) << "closing asked to save";
    }
    CloseProgram(p, frame);
    EXPECT_EQ(ReadFile(p.stderrFile), "");
}

// Enter in the Open dialog's name field opens the file it names; the next
// Open starts in that file's folder, so a bare name of that folder opens,
// and the settings keep the folder.
TEST_F(DialogsJourney, OpenByEnterThenStartInTheFilesFolder) {
    const fs::path other = root_ / "Other Folder";
    fs::create_directories(other);
    fs::copy_file(sample_ / "PICTURE01.JPG", other / "ELSEWHERE.JPG");
    fs::copy_file(sample_ / "PICTURE02.JPG", other / "SECOND.JPG");
    Process p;
    const std::string frame = StartOnSampleFolder(p);
    ASSERT_FALSE(frame.empty());

    KeysTo(frame, "key ctrl+o");
    std::string open = FindWindow("^Open Zyn Lumora", 5);
    ASSERT_FALSE(open.empty()) << "no Open dialog";
    // The tree has the focus first; Tab leads to the name field.
    KeysTo(open, "key Tab");
    KeysTo(open, "type '" + (other / "ELSEWHERE.JPG").string() + "'");
    Shot("open-full-path-typed");
    KeysTo(open, "key Return");
    EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - ELSEWHERE.JPG")) << WindowName(frame);
    EXPECT_FALSE(IsVisible("^Open Zyn Lumora")) << "Enter did not end the Open dialog";
    if (IsVisible("^Open Zyn Lumora")) KeysTo(open, "key Escape");

    KeysTo(frame, "key ctrl+o");
    open = FindWindow("^Open Zyn Lumora", 5);
    ASSERT_FALSE(open.empty()) << "no second Open dialog";
    Shot("open-starts-in-the-files-folder");
    KeysTo(open, "key Tab");
    KeysTo(open, "type SECOND.JPG");
    KeysTo(open, "key Return");
    EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - SECOND.JPG")) << WindowName(frame);
    if (IsVisible("^Open Zyn Lumora")) KeysTo(open, "key Escape");

    CloseProgram(p, frame);
    EXPECT_EQ(Setting("Last Used", "LastFileOpenDialogPath"), other.string());
    EXPECT_EQ(ReadFile(p.stderrFile), "");
}

// A start on a single picture, then the folder and two more images (a raw
// file and a finished one) handed over, and all closed again: the program
// writes nothing to standard error. (The start on a folder alone is checked
// by the other journeys here.)
TEST_F(DialogsJourney, PictureThenFolderAndTwoImagesLeaveStderrEmpty) {
    Process p = Start({(sample_ / "PICTURE01.JPG").string()});
    const std::string frame = FindWindow("^Zyn Lumora");
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - PICTURE01.JPG")) << WindowName(frame);
    std::vector<Process> handOvers;
    for (const char* name : {"", "SAMPLE01.ZYR", "PICTURE02.JPG"}) {
        Process later = Start({(*name ? sample_ / name : sample_).string()});
        EXPECT_EQ(WaitExit(later, kHandOver), 0) << ReadFile(later.stderrFile);
        EXPECT_TRUE(WaitForName(frame, std::string("Zyn Lumora - ") + (*name ? name : "Sample Folder")))
            << WindowName(frame);
        handOvers.push_back(later);
    }
    Shot("quiet-picture-folder-and-two-images");
    // File > Close, once for each document but the first picture.
    for (const char* next : {"SAMPLE01.ZYR", "Sample Folder", "PICTURE01.JPG"}) {
        ASSERT_TRUE(CloseFromFileMenu(frame)) << "File > Close did not go through the File menu";
        EXPECT_TRUE(WaitForName(frame, std::string("Zyn Lumora - ") + next)) << WindowName(frame);
    }
    ASSERT_TRUE(CloseFromFileMenu(frame)) << "File > Close did not go through the File menu";
    EXPECT_TRUE(WaitUntil([&] { return WindowName(frame).find("PICTURE01.JPG") == std::string::npos; }))
        << WindowName(frame);
    Shot("quiet-all-closed");
    CloseProgram(p, frame);
    EXPECT_EQ(ReadFile(p.stderrFile), "");
    for (const Process& later : handOvers) EXPECT_EQ(ReadFile(later.stderrFile), "");
}

// "*" on a folder of a picker's tree opens that folder and no deeper, in
// the Open dialog and in Save Selected As: the tree's own key read every
// folder below the selected one before the program answered again, which
// on "/" is the whole disk. A tree of 84 folders made here (four in each,
// three levels down) shows how far the key read, and the program answers
// the next keys.
TEST_F(DialogsJourney, StarInAPickersTreeOpensTheFolderOneLevel) {
    const fs::path deep = root_ / "D";
    std::vector<fs::path> level{deep};
    for (int depth = 0; depth < 3; ++depth) {
        std::vector<fs::path> below;
        for (const fs::path& folder : level)
            for (const char* name : {"a", "b", "c", "d"}) below.push_back(folder / (folder.filename().string() + name));
        for (const fs::path& folder : below) fs::create_directories(folder);
        level = std::move(below);
    }
    fs::create_directories(SettingsFile().parent_path());
    std::ofstream(SettingsFile()) << "[Last Used]\nLastFileOpenDialogPath=" << deep.string()
                                  << "\nLastFileSaveAsDialogPath=" << deep.string() << "\n";
    Process p;
    const std::string frame = StartOnSampleFolder(p);
    ASSERT_FALSE(frame.empty());
    ASSERT_TRUE(WaitForSampleSheet());
    KeysTo(frame, "key ctrl+a");
    ASSERT_TRUE(WaitForSelected(kSampleImages));

    // The folders of the tree the window texts show, by their depth below D.
    const auto shown = [](const std::string& window) {
        std::vector<int> byDepth(4, 0);
        static const std::regex name("D([a-d]{1,3})");
        std::istringstream in(ReadFile(CurrentTexts()));
        std::smatch m;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("item " + window, 0) != 0) continue;
            const std::string text = line.substr(line.rfind(" | ") + 3);
            if (std::regex_match(text, m, name)) ++byDepth[m[1].length()];
        }
        return byDepth;
    };
    const struct {
        const char* window;
        const char* keys;
        const char* shot;
    } pickers[] = {{"Open Zyn Lumora", "key ctrl+o", "star-in-open"},
                   {"Save Selected As", "key alt+f l", "star-in-save-selected"}};
    for (const auto& picker : pickers) {
        KeysTo(frame, picker.keys);
        const std::string dialog = FindWindow(std::string("^") + picker.window, 10);
        ASSERT_FALSE(dialog.empty()) << "no " << picker.window << " dialog";
        // It starts on D, open and selected; a click on D gives the tree the
        // keyboard, "-" shuts D and "*" opens it again.
        ASSERT_TRUE(WaitPlaced(picker.window));
        std::optional<WindowBox> selected;
        ASSERT_TRUE(WaitUntil([&] {
            return shown(picker.window)[1] == 4 && (selected = SelectedItem(picker.window, "D"));
        })) << picker.window;
        ClickMiddle(*selected);
        KeysTo(dialog, "key minus");
        ASSERT_TRUE(WaitUntil([&] { return shown(picker.window)[1] == 0; })) << picker.window << ": D stays open";
        KeysTo(dialog, "key asterisk");
        std::vector<int> byDepth;
        EXPECT_TRUE(WaitUntil([&] { return (byDepth = shown(picker.window))[1] == 4; }))
            << picker.window << ": \"*\" did not open D";
        Shot(picker.shot);
        EXPECT_EQ(byDepth[2] + byDepth[3], 0) << picker.window << ": \"*\" opened " << byDepth[2] << " folders two "
                                              << "levels down and " << byDepth[3] << " three levels down";
        KeysTo(dialog, "key Escape");
        EXPECT_TRUE(WaitUntil([&] { return !IsVisible(std::string("^") + picker.window); }))
            << picker.window << " does not answer Escape";
    }
    ExpectResponsive(p);
}

// Over a maximised frame no window of the dialog's kind has shown the
// window manager's border yet, and a manager that lags answers only after
// the dialog asked to show. The dialog still opens over the frame at its
// contents' size: its Preview box as high as a check box is, not squeezed
// by the title bar.
TEST_F(DialogsJourney, AnAdjustmentDialogShowsWholeOverAMaximisedFrameWhileTheManagerLags) {
    fs::create_directories(SettingsFile().parent_path());
    std::ofstream(SettingsFile()) << "[MainFrame Position]\nwp.showCmd=3\nwp.flags=0\nwp.left=100\nwp.top=80\n"
                                     "wp.right=1100\nwp.bottom=780\n";
    Process p;
    const std::string frame = StartOnSampleFolder(p);
    ASSERT_FALSE(frame.empty());
    // Select All takes the slides the sheet has when it comes: all six,
    // on a loaded machine only once the folder's last ones are in.
    ASSERT_TRUE(WaitForSampleSheet());
    KeysTo(frame, "key ctrl+a");
    ASSERT_TRUE(WaitForSelected(kSampleImages));
    ASSERT_TRUE(OpenMenu(frame, "key alt+i", "Image"));
    // The manager holds still until the program has made the dialog.
    ASSERT_GT(openbox_, 0);
    kill(openbox_, SIGSTOP);
    Keys("key e");
    const bool made = WaitForWindowText("Exposure Compensation");
    kill(openbox_, SIGCONT);
    ASSERT_TRUE(made);
    const std::string dialog = FindWindow("^Exposure Compensation$", 10);
    ASSERT_FALSE(dialog.empty());

    // A check box stands at least as high as its text (13 pixels at the
    // smallest desktop font), inside the dialog as the screen shows it (the
    // window texts follow the dialog once it is placed); squeezed, it had
    // three pixels.
    std::optional<WindowBox> preview, box;
    const bool whole = WaitUntil(
        [&] {
            preview = ControlBox(CurrentTexts(), "Exposure Compensation", "Preview");
            box = WindowGeometry(dialog);
            return preview && box && preview->height >= 13 && preview->y >= box->y &&
                   preview->y + preview->height <= box->y + box->height;
        },
        5s,
        [&] {
            if (!preview || !box) return std::string("no Preview or no dialog");
            return "the Preview box is at " + std::to_string(preview->y) + ", " + std::to_string(preview->height) +
                   " high, in a dialog from " + std::to_string(box->y) + ", " + std::to_string(box->height) + " high";
        });
    Shot("exposure-over-maximised-frame");
    EXPECT_TRUE(whole);
    // Centred on the frame across, and over its middle down (within a title
    // bar); lost, it stood at the screen's corner.
    const std::optional<WindowBox> over = WindowGeometry(frame);
    box = WindowGeometry(dialog);
    ASSERT_TRUE(over && box);
    EXPECT_NEAR(box->x + box->width / 2, over->x + over->width / 2, 4) << box->x << "," << box->y;
    EXPECT_NEAR(box->y + box->height / 2, over->y + over->height / 2, 40) << box->x << "," << box->y;
    KeysTo(dialog, "key Escape");
    EXPECT_TRUE(WaitUntil([] { return !IsVisible("^Exposure Compensation$"); }));
}

} // namespace
