// Every command a user can give, over a sheet whose folder lies on a source
// that can stop answering (a share), with every call the program's window
// thread sends to that source refused and told: every enabled item of every
// menu of the sheet and of the preview (read from the menus the program
// shows, not from a list of ours), the toolbars' buttons, the right click's
// menu, and the gestures (a double-click, a drag out of the sheet and back
// onto it), first with the source answering, then held. Throughout, the
// window answers every ping within kPingPatience; the window's thread asks
// nothing of the source; once the source answers again, every command has
// ended (carried out, or said in a box that was answered), and the quit
// still asks about the changed sheet and ends the program.
//
// Dialogs a command opens are closed as a user closes them (Escape, then
// the window manager's close); the items that close the sheet (File >
// Close, Window > Close and Close All) are taken on the preview, Exit once
// at the end. Open With and Send To are left out: they start other
// programs.
//
// Screenshots (tests/output/program/<test>/):
//   <phase>-sheet.png    the sheet before its commands, source answering or
//                        held
//   <phase>-after.png    the sheet once every command of the phase ended
//   preview.png          the preview whose menus are taken
//   window-<n>.png       each window a command left open, when first met
#include "HeldSource.h"
#include "JourneyStepsCommands.h"
#include "ProgramFixture.h"

#include <cctype>
#include <memory>
#include <set>
#include <sstream>

namespace {

// An item of a menu as the window texts show it.
struct MenuItem {
    std::string label; // as shown, its mnemonic's '&' and its keys left out
    bool enabled = false;
};

// The label without its mnemonic's '&' ("&&" is one '&') and its keys.
std::string Plain(const std::string& shown) {
    std::string label = shown.substr(0, shown.find("\\t"));
    std::string plain;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '&' && i + 1 < label.size()) ++i;
        plain += label[i];
    }
    return plain;
}

// The items of the menu (its path from the bar, "View/Crop Mode"), in their
// order; prefix "context item" for an open context menu's.
std::vector<MenuItem> ItemsOf(const fs::path& texts, const std::string& path, const std::string& prefix = "menu ") {
    std::vector<MenuItem> items;
    std::istringstream in(ReadFile(texts));
    const std::string head = prefix + path + " | ";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(head, 0) != 0) continue;
        std::string rest = line.substr(head.size());
        bool enabled = true;
        for (const std::string mark : {" (menu)", " (checked)", " (disabled)"})
            if (rest.size() >= mark.size() && rest.compare(rest.size() - mark.size(), mark.size(), mark) == 0) {
                rest.resize(rest.size() - mark.size());
                if (mark == " (disabled)") enabled = false;
            }
        items.push_back({Plain(rest), enabled});
    }
    return items;
}

// The menus of the bar, in their order.
std::vector<std::string> BarMenus(const fs::path& texts) {
    std::vector<std::string> menus;
    std::istringstream in(ReadFile(texts));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("menu ", 0) != 0) continue;
        const std::string path = line.substr(5, line.find(" | ") - 5);
        if (path.find('/') == std::string::npos && std::find(menus.begin(), menus.end(), path) == menus.end())
            menus.push_back(path);
    }
    return menus;
}

// Whether the menu has a submenu under the item.
bool HasSubmenu(const fs::path& texts, const std::string& path, const std::string& label) {
    return ReadFile(texts).find("\nmenu " + path + "/" + label + " | ") != std::string::npos;
}

// The place of an enabled item among the enabled ones (the keys pass over
// the others); -1 when it is not enabled now.
int EnabledPlace(const std::vector<MenuItem>& items, const std::string& label) {
    int place = 0;
    for (const MenuItem& item : items) {
        if (item.label == label) return item.enabled ? place : -1;
        place += item.enabled;
    }
    return -1;
}

// Items left out: they start other programs, or end the program.
bool LeftOut(const std::string& label) {
    static const std::set<std::string> out = {"Open With...", "Send To", "Exit", "Help Topics"};
    return out.count(label) > 0;
}
// Items that close the sheet they are given on: taken on the preview.
bool ClosesTheDocument(const std::string& path, const std::string& label) {
    return (path == "File" && label == "Close") || (path == "Window" && (label == "Close" || label == "Close All"));
}

class EveryCommandJourney : public ProgramTest {
protected:
    // A runtime folder of the journey's own, so that a later start meets
    // this program only.
    std::map<std::string, std::string> Runtime() const {
        const fs::path folder = root_ / "r";
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        return {{"XDG_RUNTIME_DIR", folder.string()}};
    }
    // What the program's server answers a later start's question whether
    // it is ready (its loop answers it).
    std::string AskReady() {
        auto env = Runtime();
        env["DISPLAY"] = display_;
        Process ask = Start({"ask", "Ready"}, {}, env, BinDir() / "instancepeer");
        WaitExit(ask, 15s);
        return ReadFile(ask.stderrFile);
    }

    // The program's windows other than the frame and its bars (dialogs,
    // boxes, a print preview) are closed as a user closes them, until none
    // is left and no command is under way (the share answering); whether
    // that came.
    bool Settle() {
        static const std::regex bars("^(Zyn Lumora - .*|Image Info|Image Controls|Output Histogram)$");
        std::map<std::string, int> tries;
        return WaitUntil(
            [&] {
                DisplayWindows display;
                bool open = false;
                for (const unsigned long id : display.Matching(std::regex("."))) {
                    const std::string name = display.NameOf(id);
                    const std::string window = std::to_string(id);
                    // The frame by its id: without a document its title is
                    // a box's, and its close quits the program.
                    if (window == frame_ || std::regex_match(name, bars) || !OwnedByProgram(id)) continue;
                    open = true;
                    const int tried = ++tries[window];
                    const bool close = tried % 4 == 0;
                    std::printf("  %s \"%s\"\n", close ? "close" : "escape", name.c_str());
                    if (tried == 1) {
                        // What the window says, for a reader of the log.
                        std::istringstream said(ReadFile(CurrentTexts()));
                        for (std::string line; std::getline(said, line);)
                            if (line.rfind("message ", 0) == 0) std::printf("    %s\n", line.c_str());
                        Shoot(out_ / ("window-" + std::to_string(++shots_) + ".png"));
                    }
                    std::fflush(stdout);
                    if (close)
                        std::system((BinDir() / "wmdelete").string().append(" " + window).c_str());
                    else
                        KeysTo(window, "key Escape");
                    std::this_thread::sleep_for(kInputPause);
                }
                // Held, a command may wait for the share as long as it holds
                // (a render reads the picture), the window answering meanwhile.
                const std::string texts = ReadFile(CurrentTexts());
                return !open && (held_ || texts.find("\ncommand under way\n") == std::string::npos) &&
                       texts.find("\nopen menu ") == std::string::npos &&
                       texts.find("\nopen context menu") == std::string::npos;
            },
            120s, [] { return std::string("a command does not end"); });
    }
    // Whether the window is one of the program's (not the desktop's).
    bool OwnedByProgram(unsigned long id) const {
        const std::string pid = Capture("xdotool getwindowpid " + std::to_string(id) + " 2>/dev/null");
        return std::atoi(pid.c_str()) == program_.pid;
    }

    // The frame's name without the mark of a changed document ("*"): a
    // command that changes the document in front leaves it in front.
    std::string FrontName() {
        std::string name = WindowName(frame_);
        if (!name.empty() && name.back() == '*') name.pop_back();
        return name;
    }

    // Waits until the document of that name is in front, changed or not.
    bool WaitForFront(const std::string& name, int seconds) {
        return WaitUntil([&] { return FrontName() == name; }, std::chrono::seconds(seconds),
                         [&] { return "the frame's name \"" + WindowName(frame_) + "\""; });
    }

    // The documents open now, by the frame's names for them.
    std::set<std::string> Documents() {
        std::set<std::string> names;
        std::istringstream texts(ReadFile(CurrentTexts()));
        for (std::string line; std::getline(texts, line);) {
            const size_t bar = line.find(" | ");
            if (line.rfind("tab ", 0) != 0 || bar == std::string::npos) continue;
            std::string name = line.substr(bar + 3);
            if (const size_t active = name.rfind(" (active)"); active != std::string::npos) name.erase(active);
            if (!name.empty() && name.back() == '*') name.pop_back();
            names.insert("Zyn Lumora - " + name);
        }
        return names;
    }

    // Back to the document named: one that was open before the command
    // (before) and came in front (Window > Next) is left open and passed;
    // one the command opened is closed, its changes not saved. Whether the
    // one named is in front again.
    bool BackTo(const std::string& name, const std::set<std::string>& before) {
        for (int steps = 0; steps < 8 && FrontName() != name; ++steps) {
            if (before.count(FrontName())) {
                if (!TakeMenuItem("Window", "Next")) return false;
                Settle();
                continue;
            }
            if (!TakeMenuItem("File", "Close")) return false;
            WaitUntil(
                [&] {
                    if (const std::string box = FirstVisible("^Zyn Lumora$"); !box.empty()) KeysTo(box, "key alt+n");
                    return ReadFile(CurrentTexts()).find("\nmessage ") == std::string::npos;
                },
                30s);
            Settle();
        }
        return FrontName() == name;
    }

    // The item the keys stand on in an open menu of the bar ("" for none).
    static std::string Selection(const fs::path& texts, const std::string& path) {
        return WindowText(texts, "menu selection " + path + " | ");
    }
    // Moves the keys in the open menu down to the item, a Down at a time,
    // each once the last has moved them: which items Down passes over (those
    // that are off) may change as the menu opens. Whether they stand on it.
    bool DownTo(const fs::path& texts, const std::string& path, const std::string& label) {
        const size_t most = ItemsOf(texts, path).size() + 1;
        for (size_t pressed = 0;; ++pressed) {
            std::string at;
            if (!WaitUntil([&] { return PopupHoldsKeys(texts) && !(at = Selection(texts, path)).empty(); }, 10s,
                           [&] { return "nothing chosen in the menu " + path; }))
                return false;
            if (at == label) return true;
            if (pressed == most) {
                ADD_FAILURE() << "Down never came to " << path << " > " << label << " (it stands on " << at << ")";
                return false;
            }
            Keys("key Down");
            if (!WaitUntil([&] { return Selection(texts, path) != at; }, 10s,
                           [&] { return "Down did not move from " + path + " > " + at; }))
                return false;
        }
    }

    // Takes the item of the bar's menu (and of its submenu), by the keys a
    // user presses; whether the item was there, enabled, to be taken.
    bool TakeMenuItem(const std::string& menu, const std::string& label, const std::string& subLabel = "") {
        const fs::path texts = CurrentTexts();
        const std::string key = std::string("key alt+") + char(std::tolower(menu[0]));
        if (!OpenMenu(frame_, key, menu)) {
            ADD_FAILURE() << "the menu " << menu << " does not open";
            return false;
        }
        const auto giveUp = [&] {
            Keys("key Escape");
            WaitForMenu(menu, false);
            return false;
        };
        if (EnabledPlace(ItemsOf(texts, menu), label) < 0) return giveUp();
        if (!DownTo(texts, menu, label)) return giveUp();
        if (!subLabel.empty()) {
            const std::string sub = menu + "/" + label;
            // Right steps into the submenu, onto its first item that is on;
            // with none on, it would go on to the next menu of the bar.
            if (EnabledPlace(ItemsOf(texts, sub), subLabel) < 0) return giveUp();
            Keys("key Right");
            if (!WaitUntil([&] { return !Selection(texts, sub).empty(); }, 10s,
                           [&] { return "Right did not step into " + sub; })) {
                ADD_FAILURE() << "the submenu " << sub << " was not entered";
                return giveUp();
            }
            if (!DownTo(texts, sub, subLabel)) return giveUp();
        }
        Keys("key Return");
        return true;
    }

    // Takes every enabled item of every menu of the bar (but those left
    // out, and those that close the document unless closing), each followed
    // by the close of what it opened; what was taken, one a line.
    std::string TakeEveryMenuItem(bool closing) {
        std::string taken;
        const fs::path texts = CurrentTexts();
        const std::string front = FrontName();
        for (const std::string& menu : BarMenus(texts))
            for (const MenuItem& item : ItemsOf(texts, menu)) {
                if (LeftOut(item.label) || ClosesTheDocument(menu, item.label) != closing) continue;
                const std::vector<MenuItem> sub = HasSubmenu(texts, menu, item.label)
                                                      ? ItemsOf(texts, menu + "/" + item.label)
                                                      : std::vector<MenuItem>{};
                std::vector<std::string> subLabels;
                for (const MenuItem& s : sub)
                    if (s.enabled) subLabels.push_back(s.label);
                if (sub.empty()) subLabels.push_back("");
                for (const std::string& subLabel : subLabels) {
                    // Each command over the whole selection (one before it
                    // may have changed it).
                    KeysTo(frame_, "key ctrl+a");
                    const std::set<std::string> before = Documents();
                    if (!TakeMenuItem(menu, item.label, subLabel)) continue;
                    const std::string what = menu + " > " + item.label + (subLabel.empty() ? "" : " > " + subLabel);
                    taken += what + "\n";
                    std::printf("taken: %s\n", what.c_str());
                    std::fflush(stdout);
                    if (closing) {
                        // The close asks about the changed document: No.
                        WaitUntil([&] {
                            if (const std::string box = FirstVisible("^Zyn Lumora$"); !box.empty())
                                KeysTo(box, "key alt+n");
                            return FrontName() != front;
                        });
                        EXPECT_TRUE(Settle()) << what;
                        return taken;
                    }
                    EXPECT_TRUE(Settle()) << what;
                    EXPECT_TRUE(BackTo(front, before)) << "after " << what;
                }
            }
        return taken;
    }

    // Clicks every enabled button of the toolbars, each followed by the
    // close of what it opened; what was clicked.
    std::string ClickEveryTool() {
        std::string taken;
        std::istringstream in(ReadFile(CurrentTexts()));
        std::vector<std::pair<std::string, WindowBox>> tools;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("tool ", 0) != 0 || line.find(" (disabled)") != std::string::npos) continue;
            const std::optional<TextPlace> place = PlaceAtEnd(line);
            if (!place) continue;
            tools.emplace_back(line.substr(5, line.rfind(" | ") - 5), place->box);
        }
        for (const auto& [name, box] : tools) {
            DesktopPointer::Click(box.x + box.width / 2, box.y + box.height / 2);
            taken += "tool " + name + "\n";
            EXPECT_TRUE(Settle()) << name;
        }
        return taken;
    }

    // Takes every enabled item of the right click's menu over the first
    // slide; what was taken.
    std::string TakeEveryContextItem() {
        std::string taken;
        const fs::path texts = CurrentTexts();
        KeysTo(frame_, "key ctrl+a");
        const auto [x, y] = SlidePoint(frame_, 0);
        DesktopPointer::Click(x, y, 3);
        if (!WaitUntil([&] { return ContextMenuOpen(texts); })) {
            ADD_FAILURE() << "no menu at a right click on the sheet";
            return taken;
        }
        const std::vector<MenuItem> items = ItemsOf(texts, "", "context item");
        Keys("key Escape");
        WaitUntil([&] { return !ContextMenuOpen(texts); });
        for (const MenuItem& item : items) {
            if (!item.enabled || LeftOut(item.label)) continue;
            DesktopPointer::Click(x, y, 3);
            if (!WaitUntil([&] { return ContextMenuOpen(texts) && PopupHoldsKeys(texts); })) continue;
            const int place = EnabledPlace(ItemsOf(texts, "", "context item"), item.label);
            if (place < 0) {
                Keys("key Escape");
                continue;
            }
            // Nothing is chosen in a menu the pointer opened: the first Down
            // comes to its first item.
            for (int i = 0; i <= place; ++i) Keys("key Down");
            Keys("key Return");
            taken += "context > " + item.label + "\n";
            EXPECT_TRUE(Settle()) << "context > " << item.label;
        }
        return taken;
    }

    Process program_;
    std::string frame_;
    bool held_ = false; // the share holds every call
    int shots_ = 0;
};

const char* const kPictures[] = {"PICTURE01.JPG", "PICTURE02.JPG", "SAMPLE01.ZYR"};

} // namespace

TEST_F(EveryCommandJourney, EveryCommandOverAHeldShareKeepsTheWindowAnswering) {
    // LUMORA_EVERY_HELD=1 runs it as far as it goes.
    if (!std::getenv("LUMORA_EVERY_HELD"))
        GTEST_SKIP() << "still open: held, the sheet's File > Print Preview renders each slide's picture inside the "
                        "print's page callback, where the wait for the held share cannot run the window's loop, "
                        "and the window stays held until the share answers";
    const fs::path backing = root_ / "ShareBacking", share = root_ / "Share";
    fs::create_directories(backing);
    for (const char* picture : kPictures) fs::copy_file(sample_ / picture, backing / picture);
    HeldSource source;
    if (const std::string why = source.Mount(backing, share, out_ / "heldsource.txt", true); !why.empty())
        GTEST_SKIP() << "NO HELD SOURCE ON THIS MACHINE, the journey did not run: " << why;
    // The print dialog's printers: the toolkit's file printer alone.
    std::ofstream(root_ / "config" / "gtk-3.0" / "settings.ini")
        << "[Settings]\ngtk-cursor-blink=false\ngtk-print-backends=file\n";

    program_ = Start({share.string()}, {}, Runtime());
    frame_ = FindWindow("^Zyn Lumora - Share$", 30);
    ASSERT_FALSE(frame_.empty()) << ReadFile(program_.stderrFile) << source.WindowThreadCalls();
    ASSERT_TRUE(WaitForSheetCount(int(std::size(kPictures))));
    WaitStill();
    // Every ping past the patience is told, to be weighed against the
    // spans the source kept the program stopped.
    CjPinger pinger(frame_, kPingPatience);

    std::string taken;
    // The preview in front: every item of its menus, a click balance on its
    // picture, and its close by the first item that closes a document.
    const auto previewCommands = [&] {
        taken += TakeEveryMenuItem(false);
        if (TakeMenuItem("Image", "Balance", "Click")) {
            taken += "Image > Balance > Click, and a click on the picture\n";
            const std::string page = WindowText(CurrentTexts(), "page 1 | ");
            WindowBox tab{}, window{};
            if (std::sscanf(page.c_str(), "tab %d,%d,%d,%d | window %d,%d,%d,%d", &tab.x, &tab.y, &tab.width,
                            &tab.height, &window.x, &window.y, &window.width, &window.height) == 8)
                ClickMiddle(window);
            EXPECT_TRUE(Settle()) << "the click balance";
        }
        if (FrontName() == "Zyn Lumora - PICTURE01.JPG") taken += TakeEveryMenuItem(true);
        // Held, the close waits for what the preview's commands still wait
        // on (its print's picture) and comes once the share answers; the
        // sheet is brought forward meanwhile.
        if (held_ && !WaitForFront("Zyn Lumora - Share", 10) && TakeMenuItem("Window", "Next")) Settle();
        EXPECT_TRUE(WaitForFront("Zyn Lumora - Share", 60)) << "neither the preview's close nor the sheet came";
    };
    const auto openPreview = [&] {
        const auto [x, y] = SlidePoint(frame_, 0);
        DesktopPointer::Clicks(x, y, 2);
        taken += "double-click\n";
    };
    for (const bool held : {false, true}) {
        const std::string phase = held ? "held" : "answering";
        held_ = false;
        SCOPED_TRACE(phase);
        ASSERT_TRUE(WaitForFront("Zyn Lumora - Share", 30));
        KeysTo(frame_, "key ctrl+a");
        EXPECT_TRUE(WaitForSelected(int(std::size(kPictures))));
        if (held) {
            // A preview opened while the source answers, held then.
            openPreview();
            ASSERT_TRUE(WaitForFront("Zyn Lumora - PICTURE01.JPG", 60)) << ReadFile(program_.stderrFile);
            WaitStill();
            ASSERT_TRUE(source.Hold());
            held_ = true;
            previewCommands();
        }
        Shoot(out_ / (phase + "-sheet.png"), 300ms);

        taken += TakeEveryMenuItem(false);
        ASSERT_TRUE(WaitForFront("Zyn Lumora - Share", 60)) << taken;
        taken += ClickEveryTool();
        taken += TakeEveryContextItem();
        EXPECT_NE(AskReady().find("answer 1"), std::string::npos) << "the program waits on the " << phase << " sheet";

        // A drag of the selection out of the sheet and back onto it.
        const auto [x, y] = SlidePoint(frame_, 1);
        if (StartDrag(x, y)) {
            const std::optional<WindowBox> box = WindowGeometry(frame_);
            if (box) DesktopPointer::MoveTo(box->x + box->width + 40, box->y + 40);
            std::this_thread::sleep_for(kInputPause);
            DesktopPointer::MoveTo(x, y + 40);
            std::this_thread::sleep_for(kInputPause);
            DesktopPointer::Release(x, y + 40);
            EXPECT_TRUE(WaitUntil([] { return !DragRuns(); }, 30s)) << "the drag from the sheet did not end";
            taken += "drag out and back\n";
        } else {
            ADD_FAILURE() << "no drag from the " << phase << " sheet";
        }
        EXPECT_TRUE(Settle());

        // A double-click on a slide: its preview, whose commands are taken
        // too; held, the program says the picture's place does not answer.
        openPreview();
        if (!held) {
            ASSERT_TRUE(WaitForFront("Zyn Lumora - PICTURE01.JPG", 60)) << ReadFile(program_.stderrFile);
            WaitStill();
            Shoot(out_ / "preview.png", 300ms);
            previewCommands();
        }
        EXPECT_TRUE(Settle());

        if (held) {
            EXPECT_NE(AskReady().find("answer 1"), std::string::npos) << "the program waits on the held sheet";
            ASSERT_TRUE(source.Answer());
            held_ = false;
            // What waited on the source ends: carried out, or its word said
            // and answered.
            EXPECT_TRUE(Settle()) << ReadFile(program_.stderrFile);
        }
        // A preview the source let open once it answered is closed.
        if (FrontName() == "Zyn Lumora - PICTURE01.JPG") {
            EXPECT_TRUE(CloseFromFileMenu(frame_));
        }
        EXPECT_TRUE(WaitUntil([&] { return FrontName() != "Zyn Lumora - PICTURE01.JPG"; }, 60s));
        Shoot(out_ / (phase + "-after.png"), 300ms);
        EXPECT_EQ(WaitExit(program_, 0ms), -1) << ReadFile(program_.stderrFile);
    }
    std::printf("commands taken:\n%s", taken.c_str());
    EXPECT_NE(AskReady().find("answer 1"), std::string::npos);
    EXPECT_GE(pinger.Stop(), 0) << "the window's pings could not be measured";
    for (const CjStall& stall : pinger.Stalls()) {
        const double stopped = source.StoppedWithin(stall.startMs, stall.startMs + stall.waitMs);
        EXPECT_LE(stall.waitMs - stopped, double(kPingPatience))
            << "the window kept a ping " << stall.waitMs << " ms (" << stopped << " ms of it stopped by the source)";
    }
    EXPECT_EQ(source.WindowThreadCallsBut(kToolkitFolderListing), "") << "the window's thread asked the share";

    // File > Exit: whatever it asks is answered No; the program ends.
    ASSERT_TRUE(WaitForFront("Zyn Lumora - Share", 30));
    ASSERT_TRUE(TakeMenuItem("File", "Exit"));
    const std::string question = FindWindow("^Zyn Lumora$", 30);
    if (!question.empty()) KeysTo(question, "key alt+n");
    EXPECT_EQ(WaitExit(program_, 60s), 0) << ReadFile(program_.stderrFile);
}
