// A photographer's steps with the running program, one function each, so a
// journey can chain them: adjusting exposure in a preview, sharpening and
// captioning slides of the sheet, undoing, saving a selection, and the
// outside checks of what was saved (sensor data of a raw file, picture
// brightness, window texts compared as pixels). Each step takes the day's
// state (the frame, the screenshot folder) and checks its own outcome.
#pragma once

#include "ProgramFixture.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The fixture's key, click and window helpers for the steps.
struct JdTools : ProgramTest {
    using ProgramTest::ClickAt;
    using ProgramTest::FindWindow;
    using ProgramTest::IsVisible;
    using ProgramTest::Keys;
    using ProgramTest::KeysTo;
    using ProgramTest::WaitForName;
    using ProgramTest::WindowName;
};

// What the steps share: the program's frame and where screenshots go.
struct JourneyDay {
    std::string frame;
    fs::path shots;
};

inline fs::path JdShot(const JourneyDay& day, const std::string& name, std::chrono::milliseconds settle = 400ms) {
    const fs::path png = day.shots / (name + ".png");
    std::this_thread::sleep_for(settle);
    EXPECT_EQ(std::system(("import -window root '" + png.string() + "' 2>/dev/null").c_str()), 0) << name;
    return png;
}

// The mean grey (0 to 255) of a box of a picture file.
inline double JdMean(const fs::path& png, int w, int h, int x, int y) {
    return std::atof(Capture("convert '" + png.string() + "' -crop " + std::to_string(w) + "x" + std::to_string(h) +
                             "+" + std::to_string(x) + "+" + std::to_string(y) +
                             " +repage -colorspace gray -format '%[fx:255*mean]' info:")
                         .c_str());
}

// A box of a screenshot as the text of its pixels: two boxes that show the
// same words in the same place compare equal.
inline std::string JdPixels(const fs::path& png, int w, int h, int x, int y) {
    return Capture("convert '" + png.string() + "' -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                   std::to_string(x) + "+" + std::to_string(y) + " +repage -depth 8 rgb:- | sha256sum | cut -c1-64");
}

inline bool JdWaitGone(const std::string& pattern, int seconds = 10) {
    for (int i = 0; i < seconds * 10 && JdTools::IsVisible(pattern); ++i) std::this_thread::sleep_for(100ms);
    return !JdTools::IsVisible(pattern);
}

inline bool JdWaitTitlePrefix(const JourneyDay& day, const std::string& prefix, int seconds = 15) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (JdTools::WindowName(day.frame).rfind(prefix, 0) == 0) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// The screen place of a slide's middle in a sheet of six columns at the
// default zoom (the frame at the top-left corner of the screen).
inline std::pair<int, int> JdSlideCentre(int index) { return {99 + 188 * (index % 6), 215 + 220 * (index / 6)}; }

// Where the Image Controls bar shows the exposure, and where a slide's
// strip shows its exposure and its sharpening mark.
constexpr int kJdBarExposure[4] = {90, 18, 1410, 234};
inline std::array<int, 4> JdStripExposure(int index) {
    const auto [x, y] = JdSlideCentre(index);
    return {50, 18, x - 6, y - 105};
}
inline std::array<int, 4> JdStripSharpenMark(int index) {
    const auto [x, y] = JdSlideCentre(index);
    return {14, 14, x - 13, y - 103};
}
// The preview's picture, inside the part of the window it fills.
constexpr int kJdPicture[4] = {900, 600, 150, 150};

// The bars that float over the Image Controls bar's exposure row step aside.
inline void JdUncoverImageControls() {
    for (const char* bar : {"^Output Histogram$", "^Image Info$"}) {
        const std::string id = JdTools::FindWindow(bar, 5);
        if (!id.empty()) std::system(("xdotool windowmove " + id + " 700 860").c_str());
    }
    std::this_thread::sleep_for(300ms);
}

// The sheet's tab, the first of the frame's documents.
inline void JdShowSheet(const JourneyDay& day, const std::string& folderName) {
    JdTools::ClickAt(day.frame, 37, 83);
    EXPECT_TRUE(JdTools::WaitForName(day.frame, "Zyn Lumora - " + folderName)) << JdTools::WindowName(day.frame);
}

// Deselect All (Ctrl+D), then a click on the first slide and a Ctrl+click
// on the second.
inline void JdSelectSlides(const JourneyDay& day, int first, int second = -1) {
    JdTools::KeysTo(day.frame, "key ctrl+d");
    const auto [x, y] = JdSlideCentre(first);
    JdTools::ClickAt(day.frame, x, y);
    if (second >= 0) {
        const auto [x2, y2] = JdSlideCentre(second);
        std::system(("xdotool keydown ctrl mousemove " + std::to_string(x2) + " " + std::to_string(y2) +
                     " click 1 keyup ctrl")
                        .c_str());
        std::this_thread::sleep_for(400ms);
    }
}

// A double-click on the slide opens its preview.
inline void JdOpenPreview(const JourneyDay& day, int index, const std::string& name) {
    const auto [x, y] = JdSlideCentre(index);
    std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click --repeat 2 --delay 80 1")
                    .c_str());
    EXPECT_TRUE(JdWaitTitlePrefix(day, "Zyn Lumora - " + name)) << JdTools::WindowName(day.frame);
}

// The window manager's pings to the frame for a while, from a thread of
// their own beside the steps: the longest wait for an answer in ms (-1 when
// none came back).
class JdWatchdog {
public:
    JdWatchdog(const JourneyDay& day, int seconds)
        : thread_([this, frame = day.frame, seconds] {
              report_ = Capture((BinDir() / "wmping").string() + " " + frame + " " + std::to_string(seconds));
          }) {}
    ~JdWatchdog() {
        if (thread_.joinable()) thread_.join();
    }
    double LongestMs() {
        if (thread_.joinable()) thread_.join();
        long sent = 0, answered = 0;
        double longest = -1;
        if (std::sscanf(report_.c_str(), "pings %ld answered %ld longest-ms %lf", &sent, &answered, &longest) != 3 ||
            answered == 0)
            return -1;
        std::printf("longest wait for a ping's answer: %.0f ms\n", longest);
        return longest;
    }

private:
    std::string report_;
    std::thread thread_;
};

struct JdBrightness {
    double before = 0, after = 0;
    std::string barAfter;  // the bar's exposure text after OK, as pixels
};

// Image > Exposure Compensation..., Preview ticked, the slider stepped ten
// times to the right (+1.0) with the arrow keys, OK. The bar's exposure text
// changed and, in a preview, the picture is brighter afterwards.
inline JdBrightness JdExposurePlusOne(const JourneyDay& day, const std::string& shotPrefix, bool inPreview = true) {
    JdBrightness b;
    const fs::path before = JdShot(day, shotPrefix + "-1-before", 800ms);
    b.before = JdMean(before, kJdPicture[0], kJdPicture[1], kJdPicture[2], kJdPicture[3]);
    const std::string barBefore =
        JdPixels(before, kJdBarExposure[0], kJdBarExposure[1], kJdBarExposure[2], kJdBarExposure[3]);
    JdTools::KeysTo(day.frame, "key alt+i");
    JdTools::Keys("key e");
    const std::string dialog = JdTools::FindWindow("^Exposure Compensation$", 10);
    EXPECT_FALSE(dialog.empty()) << "no Exposure Compensation dialog";
    if (dialog.empty()) return b;
    std::system(("xdotool windowfocus --sync " + dialog).c_str());
    JdTools::ClickAt(dialog, 363, 105);  // Preview
    JdTools::ClickAt(dialog, 169, 65);   // the slider's thumb, at 0
    std::system("xdotool key --delay 120 Right Right Right Right Right Right Right Right Right Right");
    JdShot(day, shotPrefix + "-2-dialog-plus-one", 1200ms);
    JdTools::Keys("key Return");
    EXPECT_TRUE(JdWaitGone("^Exposure Compensation$")) << "OK did not end the dialog";
    const fs::path after = JdShot(day, shotPrefix + "-3-after-ok", 1000ms);
    b.after = JdMean(after, kJdPicture[0], kJdPicture[1], kJdPicture[2], kJdPicture[3]);
    b.barAfter = JdPixels(after, kJdBarExposure[0], kJdBarExposure[1], kJdBarExposure[2], kJdBarExposure[3]);
    if (inPreview) {
        std::printf("picture mean before %.1f, after +1.0 %.1f\n", b.before, b.after);
        EXPECT_GT(b.after, b.before + 10) << "the picture is not brighter";
    }
    EXPECT_NE(b.barAfter, barBefore) << "the bar's exposure text did not change";
    return b;
}

// Sharpening (Ctrl+Shift+Y) over the sheet's selection: Preview ticked, the
// Medium preset, OK. Both slides get the sharpening mark.
inline void JdSharpenSelection(const JourneyDay& day, int first, int second, const std::string& shotPrefix) {
    const fs::path before = JdShot(day, shotPrefix + "-1-selected");
    JdTools::KeysTo(day.frame, "key ctrl+shift+y");
    const std::string dialog = JdTools::FindWindow("^Sharpening$", 10);
    EXPECT_FALSE(dialog.empty()) << "no Sharpening dialog";
    if (dialog.empty()) return;
    std::system(("xdotool windowfocus --sync " + dialog).c_str());
    JdTools::ClickAt(dialog, 516, 147);  // Preview
    JdTools::ClickAt(dialog, 228, 197);  // Medium
    JdShot(day, shotPrefix + "-2-medium-previewed", 800ms);
    JdTools::ClickAt(dialog, 555, 27);  // OK
    EXPECT_TRUE(JdWaitGone("^Sharpening$")) << "OK did not end the dialog";
    const fs::path after = JdShot(day, shotPrefix + "-3-after-ok", 800ms);
    for (int index : {first, second}) {
        const auto m = JdStripSharpenMark(index);
        EXPECT_LT(JdMean(after, m[0], m[1], m[2], m[3]), JdMean(before, m[0], m[1], m[2], m[3]) - 20)
            << "slide " << index << " shows no sharpening mark";
    }
}

// The IPTC dialog over the selection of one or two images: a caption and
// three keywords typed for each, Next between them, Done at the end.
inline void JdCaptionSelection(const JourneyDay& day, const std::string& caption, const std::string& keywords,
                               const std::string& shotPrefix, int images = 2) {
    JdTools::KeysTo(day.frame, "key alt+i");
    JdTools::Keys("key j");
    const std::string dialog = JdTools::FindWindow("^IPTC / Job Tracker Info for Image", 10);
    EXPECT_FALSE(dialog.empty()) << "no IPTC dialog";
    if (dialog.empty()) return;
    const std::string firstTitle = JdTools::WindowName(dialog);
    auto fill = [&] {
        std::system(("xdotool windowfocus --sync " + dialog).c_str());
        JdTools::ClickAt(dialog, 345, 347);  // Caption
        std::system(("xdotool type --delay 15 '" + caption + "'").c_str());
        JdTools::ClickAt(dialog, 890, 23);  // Keywords
        std::system(("xdotool type --delay 15 '" + keywords + "'").c_str());
        std::this_thread::sleep_for(300ms);
    };
    fill();
    JdShot(day, shotPrefix + "-1-first-image");
    if (images < 2) {
        JdTools::ClickAt(dialog, 1131, 527);  // Done
        EXPECT_TRUE(JdWaitGone("^IPTC / Job Tracker Info for Image")) << "Done did not end the dialog";
        return;
    }
    JdTools::ClickAt(dialog, 1131, 367);  // Next
    for (int i = 0; i < 50 && JdTools::WindowName(dialog) == firstTitle; ++i) std::this_thread::sleep_for(100ms);
    EXPECT_NE(JdTools::WindowName(dialog), firstTitle) << "Next did not move to the second image";
    fill();
    JdShot(day, shotPrefix + "-2-second-image");
    JdTools::ClickAt(dialog, 1131, 527);  // Done
    EXPECT_TRUE(JdWaitGone("^IPTC / Job Tracker Info for Image")) << "Done did not end the dialog";
}

// File > Save Selected As with the choices the settings hold (folder, TIFF,
// own names), answering a replace question with Yes to All; waits until
// every expected file is there and newer than it was.
inline void JdSaveSelected(const JourneyDay& day, const std::vector<fs::path>& expected,
                           const std::string& shotName) {
    std::map<fs::path, fs::file_time_type> was;
    for (const fs::path& f : expected)
        if (fs::exists(f)) was[f] = fs::last_write_time(f);
    if (!was.empty()) std::this_thread::sleep_for(1100ms);  // a later time stamp
    JdTools::KeysTo(day.frame, "key alt+f");
    std::system("xdotool key l");
    const std::string dialog = JdTools::FindWindow("^Save Selected As$", 10);
    EXPECT_FALSE(dialog.empty()) << "no Save Selected As dialog";
    if (dialog.empty()) return;
    std::this_thread::sleep_for(500ms);
    JdTools::ClickAt(dialog, 236, -25);  // Save Files In Folder
    if (!was.empty()) {
        const std::string question = JdTools::FindWindow("^Zyn Lumora$", 10);
        EXPECT_FALSE(question.empty()) << "no replace question";
        if (!question.empty()) JdTools::KeysTo(question, "key alt+a");
    }
    auto written = [&] {
        for (const fs::path& f : expected) {
            if (!fs::exists(f)) return false;
            const auto it = was.find(f);
            if (it != was.end() && fs::last_write_time(f) == it->second) return false;
        }
        return true;
    };
    for (int i = 0; i < 150 && !written(); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(written()) << "the batch did not write its files";
    JdWaitGone("^Saving TIFF File");
    JdShot(day, shotName);
}

// The sharpening a raw file holds (mode, amount, radius in tenths,
// threshold), as the program's own reader sees it: "[0, 10, 10, 2]".
inline std::string JdStoredSharpening(const fs::path& file) {
    const std::string json = Capture((BinDir() / "coreclient").string() + " params '" + file.string() + "'");
    const size_t at = json.find("\"sharpening\": [");
    if (at == std::string::npos) return json;
    const size_t from = json.find('[', at), to = json.find(']', at);
    return json.substr(from, to - from + 1);
}

// File > Save (Ctrl+S) of the active preview: its settings go into the
// image's file; the title loses the mark of a changed image.
inline void JdSavePreview(const JourneyDay& day, const std::string& name) {
    JdTools::KeysTo(day.frame, "key ctrl+s");
    EXPECT_TRUE(JdTools::WaitForName(day.frame, "Zyn Lumora - " + name)) << JdTools::WindowName(day.frame);
}

// One IPTC field of a written file, by exiftool.
inline std::string JdIptc(const fs::path& file, const std::string& tag) {
    return Capture("exiftool -s -s -s -sep '|' -IPTC:" + tag + " '" + file.string() + "'");
}

// The bytes of a raw file's sensor data: the strips of the sub-directory
// that holds the full-size image (NewSubfileType 0); empty when the file
// has none or a directory or strip lies outside the file.
inline std::string JdSensorBytes(const fs::path& file) {
    const std::string d = ReadFile(file);
    if (d.size() < 8 || (d.compare(0, 2, "II") != 0 && d.compare(0, 2, "MM") != 0)) return "";
    const bool big = d[0] == 'M';
    auto u = [&](uint64_t at, int bytes, bool& ok) -> uint64_t {
        if (at + uint64_t(bytes) > d.size()) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            const uint64_t b = static_cast<unsigned char>(d[at + i]);
            v |= big ? b << (8 * (bytes - 1 - i)) : b << (8 * i);
        }
        return v;
    };
    bool ok = true;
    // One entry's values (LONG or SHORT), inline or at their offset.
    auto values = [&](uint64_t entry) {
        std::vector<uint64_t> out;
        const uint64_t type = u(entry + 2, 2, ok), count = u(entry + 4, 4, ok);
        const int size = type == 3 ? 2 : 4;
        if (!ok || count > 4096) return out;
        const uint64_t at = count * size <= 4 ? entry + 8 : u(entry + 8, 4, ok);
        for (uint64_t i = 0; i < count && ok; ++i) out.push_back(u(at + i * size, size, ok));
        return out;
    };
    auto entries = [&](uint64_t ifd, auto&& each) {
        const uint64_t n = u(ifd, 2, ok);
        for (uint64_t i = 0; i < n && ok; ++i) each(u(ifd + 2 + 12 * i, 2, ok), ifd + 2 + 12 * i);
    };
    std::vector<uint64_t> subs;
    entries(u(4, 4, ok), [&](uint64_t tag, uint64_t entry) {
        if (tag == 330) subs = values(entry);
    });
    for (uint64_t sub : subs) {
        uint64_t kind = 1;
        std::vector<uint64_t> offsets, counts;
        entries(sub, [&](uint64_t tag, uint64_t entry) {
            if (tag == 254) kind = values(entry).empty() ? 1 : values(entry)[0];
            if (tag == 273) offsets = values(entry);
            if (tag == 279) counts = values(entry);
        });
        if (!ok || kind != 0 || offsets.empty() || offsets.size() != counts.size()) continue;
        std::string bytes;
        for (size_t i = 0; i < offsets.size(); ++i) {
            if (offsets[i] + counts[i] > d.size()) return "";
            bytes.append(d, offsets[i], counts[i]);
        }
        return bytes;
    }
    return "";
}
