// The journeys' pointer against the toolkit's own reading of presses, on a
// journey's display with its window manager: clicks and double-clicks on
// one spot made back to back, as a quick machine makes them, each arrive as
// what they were meant to be.
#include "ProgramFixture.h"

namespace {

class DesktopPointerJourney : public ProgramTest {
protected:
    void TearDown() override {
        if (probe_ > 0) {
            kill(probe_, SIGTERM);
            waitpid(probe_, nullptr, 0);
        }
        ProgramTest::TearDown();
    }

    // Starts the probe window and waits until it shows; its middle on the
    // screen.
    std::optional<std::pair<int, int>> StartProbe() {
        log_ = out_ / "presses.txt";
        probe_ = fork();
        if (probe_ == 0) {
            setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
            setenv("NO_AT_BRIDGE", "1", 1);
            const int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) dup2(out, 1);
            const std::string probe = (BinDir() / "clickprobe").string();
            execl(probe.c_str(), probe.c_str(), "Click Probe", static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string window = FindWindow("^Click Probe$", 30);
        const std::optional<WindowBox> box = WindowGeometry(window);
        if (!box) return std::nullopt;
        // The window manager gives the keyboard and its place first.
        Shoot(out_ / "probe.png", 300ms);
        const std::optional<WindowBox> placed = WindowGeometry(window);
        if (!placed) return std::nullopt;
        return std::make_pair(placed->x + placed->width / 2, placed->y + placed->height / 2);
    }

    // The probe's lines so far.
    std::vector<std::string> Presses() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(log_));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static std::string Joined(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += (text.empty() ? "" : ", ") + line;
        return text;
    }
    // Waits until the probe read so many presses, and some time more for a
    // double- or triple-click it would add to the last (the toolkit adds
    // it at once, with the press).
    std::vector<std::string> WaitForPresses(size_t presses) const {
        const auto count = [this] {
            const std::vector<std::string> lines = Presses();
            return size_t(std::count_if(lines.begin(), lines.end(),
                                        [](const std::string& line) { return line.rfind("press ", 0) == 0; }));
        };
        EXPECT_TRUE(WaitUntil([&] { return count() >= presses; }, 20s, [&] { return Joined(Presses()); }));
        // The probe writes the toolkit's event for a double-click right
        // after the press that ends it: a picture of a still display is
        // taken after both.
        Shoot(out_ / ("presses-" + std::to_string(presses) + ".png"), 300ms);
        return Presses();
    }

    pid_t probe_ = -1;
    fs::path log_;
};

TEST_F(DesktopPointerJourney, TwoDoubleClicksOnOneSpotBackToBackArriveAsTwoDoubleClicks) {
    const auto middle = StartProbe();
    ASSERT_TRUE(middle) << "no probe window";
    const auto [x, y] = *middle;
    DesktopPointer::DoubleClick(x, y);
    DesktopPointer::DoubleClick(x, y);
    const std::vector<std::string> expected{"press 1", "press 1", "double 1", "press 1", "press 1", "double 1"};
    EXPECT_EQ(Joined(WaitForPresses(4)), Joined(expected));
}

TEST_F(DesktopPointerJourney, ClicksOnOneSpotBackToBackArriveAsClicks) {
    const auto middle = StartProbe();
    ASSERT_TRUE(middle) << "no probe window";
    const auto [x, y] = *middle;
    // A click after a double-click, a click after a click, and two
    // double-clicks a few pixels apart (one spot to the toolkit).
    DesktopPointer::DoubleClick(x, y);
    DesktopPointer::Click(x, y);
    DesktopPointer::Click(x, y);
    DesktopPointer::DoubleClick(x + 2, y + 2);
    DesktopPointer::DoubleClick(x, y);
    const std::vector<std::string> expected{"press 1", "press 1",  "double 1", "press 1", "press 1", "press 1",
                                            "press 1", "double 1", "press 1",  "press 1", "double 1"};
    EXPECT_EQ(Joined(WaitForPresses(8)), Joined(expected));
}

} // namespace
