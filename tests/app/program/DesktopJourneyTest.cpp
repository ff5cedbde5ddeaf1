// The program on a desktop with a window manager (openbox), as a user has
// it: the floating bars come up over the main window at every start and
// belong to it, the Open dialog lists the camera's capital-letter files,
// the frame's menu keys work while a bar has the keyboard (its text field
// or one of its lists), also after a list was opened and closed with Escape
// and the sheet's selection emptied and filled the bar under it, the menus'
// access keys and Ctrl+W too, from a bar's list and from a close-up window,
// and the bar empties when every window closes.
#include "ProgramFixture.h"

#include <fcntl.h>

namespace {

class DesktopJourney : public ProgramTest {
protected:
    // A desktop has a window manager even where the other journeys are
    // asked to run without one.
    static void SetUpTestSuite() {
        ProgramTest::SetUpTestSuite();
        if (!display_.empty()) StartWindowManager("openbox");
    }

    Process StartWithTexts(const std::vector<std::string>& args) {
        return Start(args, {}, {{"LUMORA_WINDOW_TEXTS", Texts().string()}});
    }
    fs::path Texts() const { return out_ / "texts.txt"; }
    bool TextsHave(const std::string& line) const {
        return WaitUntil([&] { return ("\n" + ReadFile(Texts())).find("\n" + line + "\n") != std::string::npos; });
    }
    void CloseProgram(Process& p, const std::string& frame) {
        ASSERT_EQ(std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str()), 0);
        EXPECT_EQ(WaitExit(p, 15s), 0) << ReadFile(p.stderrFile);
    }
    // The window the bar's window is transient for, as xprop reads it.
    static std::string TransientFor(const std::string& window) {
        const std::string text = Capture("xprop -id " + window + " WM_TRANSIENT_FOR 2>/dev/null");
        const size_t at = text.find("# ");
        return at == std::string::npos ? "" : text.substr(at + 2);
    }
    static std::string Hex(const std::string& decimal) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%lx", std::strtoul(decimal.c_str(), nullptr, 10));
        return text;
    }
    // The box of a control of the Image Controls bar by its id, as the
    // window texts show it while it is enabled.
    std::optional<WindowBox> EnabledBarControl(int id) const {
        const std::string line = WindowText(Texts(), "control Image Controls | " + std::to_string(id) + " | ");
        const std::optional<TextPlace> at = PlaceAtEnd(line);
        if (!at || line.find("(disabled)", at->bar) != std::string::npos) return std::nullopt;
        return at->box;
    }
    // Whether a list's items show under it: the toolkit's window for them,
    // named after the program, stands at the list's left edge below it.
    static bool ItemsShownUnder(const WindowBox& list) {
        DisplayWindows display;
        for (const unsigned long id : display.Matching(std::regex("^Lumora$"))) {
            const std::optional<WindowBox> items = WindowGeometry(std::to_string(id));
            if (items && std::abs(items->x - list.x) <= 2 && items->y >= list.y + list.height / 2) return true;
        }
        return false;
    }
    // The Lighting list opened with a click and closed with Escape, as a
    // photographer looks at the choices and keeps the one there is.
    void OpenAndCloseLighting() {
        std::optional<WindowBox> list;
        ASSERT_TRUE(WaitUntil([&] { return (list = EnabledBarControl(kLightingList)).has_value(); }))
            << "the Lighting list stays disabled";
        ClickMiddle(*list);
        ASSERT_TRUE(WaitUntil([&] { return ItemsShownUnder(*list); })) << "the Lighting list did not open";
        Keys("key Escape");
        ASSERT_TRUE(WaitUntil([&] { return !ItemsShownUnder(*list); })) << "the Lighting list stays open";
    }
    static constexpr int kLightingList = 1174;
    // The File menu opened with Alt+F from the window that has the
    // keyboard, and closed again.
    void AltFOpensTheFileMenu(const char* where) {
        Keys("key alt+f");
        EXPECT_TRUE(WaitForMenu("File")) << "Alt+F from " << where << " opened no File menu";
        Shoot(out_ / (std::string("file-menu-from-") + where + ".png"), 300ms);
        Keys("key Escape");
        ASSERT_TRUE(WaitForMenu("File", false)) << "the File menu stays open";
    }
    bool SheetOpen() const { return ("\n" + ReadFile(Texts())).find("\ntab ") != std::string::npos; }
    // The sample folder's first raw file, selected: the Image Controls bar's
    // lists take it.
    static constexpr int kRawSlide = 3;
    // The middle of a close-up window's Pin, from its top-left corner.
    static constexpr int kPinX = 15, kPinY = 18;

    // Each bar on the screen and owned by the frame.
    void ExpectBarsOver(const std::string& frame) {
        for (const char* bar : {"^Image Info$", "^Image Controls$", "^Output Histogram$"}) {
            const std::string id = FindWindow(bar);
            ASSERT_FALSE(id.empty()) << bar << " is not on the screen";
            EXPECT_EQ(TransientFor(id), Hex(frame)) << bar;
        }
    }
};

TEST_F(DesktopJourney, TheBarsComeUpOverTheMainWindowAtEveryStart) {
    // A start without a folder comes through the splash screen.
    Process p = StartWithTexts({});
    std::string frame = FindWindow("^Zyn Lumora$");
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ExpectBarsOver(frame);
    // The View menu ticks the bars on the screen.
    EXPECT_TRUE(OpenMenu(frame, "key alt+v", "View"));
    EXPECT_TRUE(TextsHave("menu View | Image &Info (checked)")) << ReadFile(Texts());
    Shoot(out_ / "bars-first-start.png", 300ms);
    Keys("key Escape");
    CloseProgram(p, frame);

    // Started again on a folder, the bars come back where they were.
    p = StartWithTexts({sample_.string()});
    frame = FindWindow("^Zyn Lumora - ");
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ExpectBarsOver(frame);
    const std::optional<WindowBox> info = WindowGeometry(FindWindow("^Image Info$"));
    ASSERT_TRUE(info);
    const int width = std::atoi(Capture("xdotool getdisplaygeometry | cut -d' ' -f1").c_str());
    EXPECT_EQ(info->x, width - 300);
    EXPECT_EQ(info->y, 100);
    Shoot(out_ / "bars-after-restart.png", 300ms);

    // Closed from the View menu, the bar goes and its tick with it.
    EXPECT_TRUE(OpenMenu(frame, "key alt+v", "View"));
    TextsHave("menu View | Image &Info (checked)");
    Keys("key i");
    EXPECT_TRUE(WaitUntil([] { return !IsVisible("^Image Info$"); }));
    EXPECT_TRUE(OpenMenu(frame, "key alt+v", "View"));
    EXPECT_TRUE(TextsHave("menu View | Image &Info")) << ReadFile(Texts());
    Keys("key Escape");
    CloseProgram(p, frame);
    EXPECT_EQ(ReadFile(p.stderrFile), "");
}

TEST_F(DesktopJourney, TheOpenDialogListsTheCamerasCapitalLetterFiles) {
    // The Open dialog starts in the folder last opened.
    fs::create_directories(SettingsFile().parent_path());
    std::ofstream(SettingsFile()) << "[Last Used]\nLastFileOpenDialogPath=" << sample_.string() << "\n";
    Process p = StartWithTexts({sample_.string()});
    const std::string frame = FindWindow("^Zyn Lumora - ");
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    KeysTo(frame, "key ctrl+o");
    const std::string open = FindWindow("^Open Zyn Lumora");
    ASSERT_FALSE(open.empty());
    const std::string owner = WindowName(open);
    for (const char* name : {"PICTURE01.JPG", "SAMPLE01.ZYR"})
        EXPECT_TRUE(TextsHave("item " + owner + " | " + name)) << name << "\n" << ReadFile(Texts());
    // The files under the folder, scrolled into view, without a tooltip.
    if (const std::optional<WindowBox> box = WindowGeometry(open)) {
        const std::string over = std::to_string(box->x + box->width / 2) + " " + std::to_string(box->y + 150);
        std::system(("xdotool mousemove " + over + " click 5 click 5 click 5 mousemove 0 0").c_str());
    }
    Shoot(out_ / "open-dialog-capital-letters.png", 300ms);
    KeysTo(open, "key Escape");
    EXPECT_TRUE(WaitUntil([] { return !IsVisible("^Open Zyn Lumora"); }));
    CloseProgram(p, frame);
}

TEST_F(DesktopJourney, TheFramesMenuKeysWorkWhileABarHasTheKeyboard) {
    Process p = StartWithTexts({sample_.string()});
    const std::string frame = FindWindow("^Zyn Lumora - ");
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    const std::string info = FindWindow("^Image Info$");
    ASSERT_FALSE(info.empty());
    // A click into the bar's annotation field gives the bar the keyboard.
    ClickAt(info, 100, 180);
    Keys("key ctrl+o");
    const std::string open = FindWindow("^Open Zyn Lumora", 10);
    EXPECT_FALSE(open.empty()) << "Ctrl+O from the bar opened nothing";
    Shoot(out_ / "menu-key-from-bar.png", 300ms);
    if (!open.empty()) {
        KeysTo(open, "key Escape");
        WaitUntil([] { return !IsVisible("^Open Zyn Lumora"); });
    }

    // A click on the Image Controls bar's "Lighting:" label leaves the
    // keyboard with one of its lists, which take no typing: Ctrl+A selects
    // every slide.
    ASSERT_TRUE(WaitForSampleSheet());
    ASSERT_TRUE(ClickControl("Image Controls", "Lighting:"));
    Keys("key ctrl+a");
    EXPECT_TRUE(WaitForSelected(kSampleImages)) << "Ctrl+A from the bar's list selected nothing";
    Shoot(out_ / "select-all-from-bar-list.png", 300ms);

    // Window > Close All: with no image left, the bar's balance and
    // lighting lists show nothing.
    ASSERT_TRUE(OpenMenu(frame, "key alt+w", "Window"));
    Keys("key Down key Return");
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(Texts()).find("\ntab ") == std::string::npos; }))
        << "a document stays open";
    for (const char* list : {"1173", "1174"})
        EXPECT_TRUE(WaitUntil([&] {
            return ReadFile(Texts()).find(std::string("\ncontrol Image Controls | ") + list + " | ") ==
                   std::string::npos;
        })) << "list "
            << list << " still shows: " << WindowText(Texts(), std::string("control Image Controls | ") + list + " | ");
    Shoot(out_ / "bar-after-close-all.png", 300ms);
    CloseProgram(p, frame);
}

// Keys the Lighting list does not use, after it was opened and closed with
// Escape, reach the frame and the sheet as from the sheet: Delete asks to
// move the focused picture to the trash, Ctrl+A selects every slide and
// Ctrl+D none. Each selection empties the bar's lists and fills them again
// while the Lighting list holds the bar's keyboard, round after round; the
// pictures are large raw files, as a newest camera writes them.
TEST_F(DesktopJourney, TheSheetsKeysWorkAfterTheLightingListClosesWithEscape) {
    const fs::path folder = root_ / "Large";
    fs::create_directories(folder);
    constexpr int kPictures = 3;
    const auto name = [](int slide) { return "LARGE0" + std::to_string(slide + 1) + ".ZPX"; };
    for (int slide = 0; slide < kPictures; ++slide) {
        const std::string command = (BinDir() / "zprowrite").string() + " '" + (folder / name(slide)).string() +
                                    "' --size 3000x2000 >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // The desktop's trash inside the test's folder.
    Process p = Start({folder.string()}, {},
                      {{"LUMORA_WINDOW_TEXTS", Texts().string()},
                       {"XDG_DATA_HOME", (root_ / "data").string()},
                       {"HOME", root_.string()}});
    const std::string frame = FindWindow("^Zyn Lumora - Large$", 60);
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForSheetCount(kPictures));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        const int slide = round % kPictures;
        const auto [x, y] = SlidePoint(frame, slide);
        DesktopPointer::Click(x, y);
        ASSERT_TRUE(WaitForSelected(1));

        ASSERT_NO_FATAL_FAILURE(OpenAndCloseLighting());
        Keys("key Delete");
        const std::string asked = "message Zyn Lumora | Move \"" + name(slide) + "\" to the Trash?";
        ASSERT_TRUE(WaitUntil([&] { return ReadFile(Texts()).find(asked) != std::string::npos; }))
            << "Delete from the bar's list asked nothing";
        if (round == 0) Shoot(out_ / "delete-question-from-bar-list.png", 300ms);
        // No: nothing goes.
        const std::string question = FindWindow("^Zyn Lumora$");
        ASSERT_FALSE(question.empty()) << "no question on the screen";
        KeysTo(question, "key Escape");
        ASSERT_TRUE(WaitUntil([&] { return ReadFile(Texts()).find("\nmessage ") == std::string::npos; }))
            << "the question stays";
        EXPECT_TRUE(fs::exists(folder / name(slide)));
        EXPECT_TRUE(WaitForSheetCount(kPictures));

        ASSERT_NO_FATAL_FAILURE(OpenAndCloseLighting());
        Keys("key ctrl+a");
        ASSERT_TRUE(WaitForSelected(kPictures)) << "Ctrl+A from the bar's list selected nothing";
        Keys("key ctrl+d");
        ASSERT_TRUE(WaitForSelected(0)) << "Ctrl+D from the bar's list kept the selection";
    }
    Shoot(out_ / "deselected-from-bar-list.png", 300ms);
    CloseProgram(p, frame);
}

// The menus' access keys and File > Close's Ctrl+W reach the frame from the
// Lighting list after it was opened and closed with Escape, as the other
// menu keys do: Alt+F opens the File menu, Ctrl+W closes the sheet.
TEST_F(DesktopJourney, AltFAndCtrlWWorkAfterTheLightingListClosesWithEscape) {
    Process p = StartWithTexts({sample_.string()});
    const std::string frame = FindWindow("^Zyn Lumora - ");
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForSampleSheet());
    const auto [x, y] = SlidePoint(frame, kRawSlide);
    DesktopPointer::Click(x, y);
    ASSERT_TRUE(WaitForSelected(1));

    ASSERT_NO_FATAL_FAILURE(OpenAndCloseLighting());
    ASSERT_NO_FATAL_FAILURE(AltFOpensTheFileMenu("bar-list"));
    ASSERT_NO_FATAL_FAILURE(OpenAndCloseLighting());
    Keys("key ctrl+w");
    EXPECT_TRUE(WaitUntil([&] { return !SheetOpen(); })) << "Ctrl+W from the bar's list closed nothing";
    Shoot(out_ / "closed-from-bar-list.png", 300ms);
    CloseProgram(p, frame);
}

// The same from a close-up window after a click on its Pin: the close-up
// tool from the slide's menu, a click on the slide's picture, then the Pin.
// Ctrl+W closes the sheet, and with it the pinned close-up.
TEST_F(DesktopJourney, AltFAndCtrlWWorkFromACloseUpAfterAClickOnItsPin) {
    // A picture large enough for a close-up.
    const fs::path folder = root_ / "Large";
    fs::create_directories(folder);
    ASSERT_EQ(std::system(
                  ("convert -size 2400x1600 gradient:orange-navy '" + (folder / "LARGE01.JPG").string() + "'").c_str()),
              0);
    Process p = StartWithTexts({folder.string()});
    const std::string frame = FindWindow("^Zyn Lumora - Large$");
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForSheetCount(1));
    const auto [x, y] = SlidePoint(frame, 0);
    DesktopPointer::Click(x, y);
    ASSERT_TRUE(WaitForSelected(1));
    // The slide's menu: its Tools (t, a key it may share), whose Close-Up
    // Tool has the key u.
    DesktopPointer::Click(x, y, 3);
    Shoot(out_ / "slide-menu.png", 300ms);
    Keys("key --delay 150 t Right u");
    std::string closeUp;
    for (int click = 0; click < 3 && closeUp.empty(); ++click) {
        DesktopPointer::Click(x, y);
        closeUp = FindWindow("^Close-up: LARGE01.JPG$", 5);
    }
    ASSERT_FALSE(closeUp.empty()) << "no close-up window";
    // The Pin is the first of the four tools at the window's top left.
    const auto clickPin = [&] { ClickAt(closeUp, kPinX, kPinY); };
    clickPin();
    Shoot(out_ / "close-up-pinned.png", 300ms);

    ASSERT_NO_FATAL_FAILURE(AltFOpensTheFileMenu("close-up"));
    // Once more (a pinned close-up stays pinned): the close-up has the
    // keyboard back.
    clickPin();
    Keys("key ctrl+w");
    EXPECT_TRUE(WaitUntil([&] { return !SheetOpen(); })) << "Ctrl+W from the close-up closed nothing";
    EXPECT_TRUE(WaitUntil([] { return !IsVisible("^Close-up: "); })) << "the pinned close-up stays";
    Shoot(out_ / "closed-from-close-up.png", 300ms);
    CloseProgram(p, frame);
}

} // namespace
