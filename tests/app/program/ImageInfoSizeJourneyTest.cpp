// The floating Image Info bar keeps the size the user gives it: resized,
// the program closed and started again, the bar comes back at that size
// (settings 45 and 46); made smaller than 225 x 325 it stops there.
#include "ProgramFixture.h"

namespace {

class ImageInfoSizeJourney : public ProgramTest {
protected:
    void CloseProgram(Process& p, const std::string& frame) {
        ASSERT_EQ(std::system((BinDir() / "wmdelete").string().append(" " + frame).c_str()), 0);
        EXPECT_EQ(WaitExit(p, 10s), 0) << ReadFile(p.stderrFile);
    }
    // Waits until the window has that size, or the time is up; its size.
    static WindowBox WaitForSize(const std::string& id, int width, int height) {
        WindowBox box;
        WaitUntil(
            [&] {
                if (const std::optional<WindowBox> now = WindowGeometry(id)) box = *now;
                return box.width == width && box.height == height;
            },
            3s);
        return box;
    }
    // Waits until the setting holds a number in the range, or the time is
    // up (the program writes it once it has handled the resize); the text.
    std::string WaitForSetting(const std::string& name, int low, int high) const {
        std::string text;
        WaitUntil(
            [&] {
                text = Setting("Last Used", name);
                const int value = std::atoi(text.c_str());
                return value >= low && value <= high;
            },
            5s);
        return text;
    }
};

TEST_F(ImageInfoSizeJourney, TheResizedBarComesBackAtItsSizeAfterARestart) {
    Process p;
    std::string frame = StartOnSampleFolder(p);
    ASSERT_FALSE(frame.empty());
    std::string bar = FindWindow("^Image Info$", 10);
    ASSERT_FALSE(bar.empty()) << "the Image Info bar does not float";
    ASSERT_EQ(std::system(("xdotool windowsize " + bar + " 380 620").c_str()), 0);
    const WindowBox resized = WaitForSize(bar, 380, 620);
    ASSERT_EQ(resized.width, 380);
    ASSERT_EQ(resized.height, 620);
    const std::string storedWidth = WaitForSetting("Image Info Panel Width", 361, 380);
    const std::string storedHeight = WaitForSetting("Image Info Panel Height", 561, 619);
    // The panel's size, inside the floating window's border and caption.
    EXPECT_GT(std::atoi(storedWidth.c_str()), 360) << storedWidth;
    EXPECT_LE(std::atoi(storedWidth.c_str()), 380) << storedWidth;
    EXPECT_GT(std::atoi(storedHeight.c_str()), 560) << storedHeight;
    EXPECT_LT(std::atoi(storedHeight.c_str()), 620) << storedHeight;
    Shoot(out_ / "image-info-resized.png");
    CloseProgram(p, frame);

    frame = StartOnSampleFolder(p);
    ASSERT_FALSE(frame.empty());
    bar = FindWindow("^Image Info$", 10);
    ASSERT_FALSE(bar.empty());
    const WindowBox again = WaitForSize(bar, 380, 620);
    EXPECT_EQ(again.width, 380);
    EXPECT_EQ(again.height, 620);

    // Far smaller than the bar allows: what is kept is its minimum.
    ASSERT_EQ(std::system(("xdotool windowsize " + bar + " 100 100").c_str()), 0);
    EXPECT_EQ(WaitForSetting("Image Info Panel Width", 225, 225), "225");
    EXPECT_EQ(WaitForSetting("Image Info Panel Height", 325, 325), "325");
    Shoot(out_ / "image-info-at-its-minimum.png");
    CloseProgram(p, frame);
}

} // namespace
