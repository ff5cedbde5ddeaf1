// The program on a desktop with a window manager (openbox), as a user has
// it: the floating bars come up over the main window at every start and
// belong to it, the Open dialog lists the camera's capital-letter files,
// the frame's menu keys work while a bar has the keyboard (its text field
// or one of its lists), and the bar empties when every window closes.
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
    KeysTo(frame, "key alt+v");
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
    KeysTo(frame, "key alt+v");
    TextsHave("menu View | Image &Info (checked)");
    Keys("key i");
    EXPECT_TRUE(WaitUntil([] { return !IsVisible("^Image Info$"); }));
    KeysTo(frame, "key alt+v");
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
    ASSERT_TRUE(WaitForSheet());
    const int images = std::atoi(StatusPane(2).c_str());
    ASSERT_GT(images, 0) << StatusPane(2);
    ASSERT_TRUE(ClickControl("Image Controls", "Lighting:"));
    Keys("key ctrl+a");
    EXPECT_TRUE(WaitForSelected(images)) << "Ctrl+A from the bar's list selected nothing";
    Shoot(out_ / "select-all-from-bar-list.png", 300ms);

    // Window > Close All: with no image left, the bar's balance and
    // lighting lists show nothing.
    KeysTo(frame, "key alt+w");
    ASSERT_TRUE(WaitForMenu("Window"));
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

} // namespace
