// A photographer's steps with the running program, one function each, so a
// journey can chain them: adjusting exposure in a preview, sharpening and
// captioning slides of the sheet, undoing, saving a selection, and the
// outside checks of what was saved (sensor data of a raw file, picture
// brightness, window texts compared as pixels). Each step takes the day's
// state (the frame, the screenshot folder) and checks its own outcome.
#pragma once

#include "Fnv64.h"
#include "ProgramFixture.h"
#include "ShotPixels.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The fixture's key, click and window helpers for the steps.
struct JdTools : ProgramTest {
    using ProgramTest::ClickAt;
    using ProgramTest::ClickControl;
    using ProgramTest::CloseFromFileMenu;
    using ProgramTest::ControlBox;
    using ProgramTest::FindWindow;
    using ProgramTest::IsVisible;
    using ProgramTest::Keys;
    using ProgramTest::KeysTo;
    using ProgramTest::OpenMenu;
    using ProgramTest::PickFromList;
    using ProgramTest::PickFromListAt;
    using ProgramTest::WaitForName;
    using ProgramTest::WaitNoProgressWindow;
    using ProgramTest::WaitPlaced;
    using ProgramTest::WaitForSelected;
    using ProgramTest::WindowName;
};

// What the steps share: the program's frame and where screenshots go.
struct JourneyDay {
    std::string frame;
    fs::path shots;
    fs::path texts; // the program's window texts, where the steps read them
};

// A control of a top-level window in the window texts: its text, its place
// on the screen and whether it is ticked; nothing when it is not shown.
struct JdControl {
    std::string text;
    WindowBox box;
    bool checked = false;
};
inline std::optional<JdControl> JdFindControl(const JourneyDay& day, const std::string& window, int id) {
    const std::string rest = WindowText(day.texts, "control " + window + " | " + std::to_string(id) + " | ");
    const std::optional<TextPlace> at = PlaceAtEnd(rest);
    if (!at) return std::nullopt;
    JdControl c;
    c.box = at->box;
    c.text = rest.substr(0, at->bar);
    c.checked = rest.find(" (checked)", at->bar) != std::string::npos;
    return c;
}
inline void JdClickMiddle(const WindowBox& box) {
    DesktopPointer::Click(box.x + box.width / 2, box.y + box.height / 2);
}

// The picker's button that saves into the folder it names ("Save Files in
// "Out"").
inline bool JdSaveFilesIn(const fs::path& folder) {
    return JdTools::ClickControl("Save Selected As", "Save Files in \"" + folder.filename().string() + "\"");
}
// The picker's "Files of type:" list, by its id in the window texts.
inline constexpr int kJdPickerTypeList = 1136;
inline bool JdTickRename() { return JdTools::ClickControl("Save Selected As", "Rename Image File(s)"); }

// The sheet as the later steps of the day find it: its folder, the folder
// the saves go to (the one the settings name), one for the test's own
// copies, and how a document's tab is brought forward by its title and a
// file opened as from the shell (a second start that hands it over).
struct JdSheet {
    fs::path folder, out, scratch;
    std::function<bool(const std::string&)> showTab;
    std::function<void(const fs::path&)> openFile;
    std::string Name() const { return folder.filename().string(); }
};

inline std::string JdSha(const fs::path& file) { return Capture("sha256sum '" + file.string() + "' | cut -c1-64"); }

// A tenth of a second of 8-bit mono sound at 8000 Hz.
inline void JdWriteSound(const fs::path& file) {
    std::string wav = "RIFF";
    auto word = [&wav](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) wav += char((v >> (8 * i)) & 0xff);
    };
    word(36 + 800, 4);
    wav += "WAVEfmt ";
    word(16, 4), word(1, 2), word(1, 2), word(8000, 4), word(8000, 4), word(1, 2), word(8, 2);
    wav += "data";
    word(800, 4);
    for (int i = 0; i < 800; ++i) wav += char(128 + ((i / 10) % 2 ? 40 : -40));
    std::ofstream(file, std::ios::binary) << wav;
}

// A raw file as a camera that leaves a directory entry for a caption writes
// it.
inline void JdWriteCaptionableRaw(const fs::path& file) {
    EXPECT_EQ(std::system(((BinDir() / "zyrwrite").string() + " --sample '" + file.string() +
                           "' --settings-data --sensing-method >/dev/null")
                              .c_str()),
              0)
        << file;
}

// A screenshot; with a settle time, once the display stands still (Shoot).
inline fs::path JdShot(const JourneyDay& day, const std::string& name, std::chrono::milliseconds settle = 400ms) {
    const fs::path png = day.shots / (name + ".png");
    Shoot(png, settle);
    return png;
}

// The mean grey (0 to 255) of a box of a picture file.
inline double JdMean(const fs::path& png, int w, int h, int x, int y) {
    return std::atof(Capture("convert '" + png.string() + "' -crop " + std::to_string(w) + "x" + std::to_string(h) +
                             "+" + std::to_string(x) + "+" + std::to_string(y) +
                             " +repage -colorspace gray -format '%[fx:255*mean]' info:")
                         .c_str());
}

// A box of a screenshot as the text of its pixels' hash: two boxes that
// show the same words in the same place compare equal.
inline std::string JdPixels(const fs::path& png, int w, int h, int x, int y) {
    const ShotPixels::Box box = ShotPixels(png).Crop(x, y, w, h);
    lumora::test::Fnv64 hash;
    hash.Add32(uint32_t(box.width));
    hash.Add32(uint32_t(box.height));
    hash.Add(box.rgb.data(), box.rgb.size());
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash.value()));
    return text;
}

inline bool JdWaitGone(const std::string& pattern, int seconds = 10) {
    return WaitUntil([&] { return !JdTools::IsVisible(pattern); }, std::chrono::seconds(seconds));
}

inline bool JdWaitTitlePrefix(const JourneyDay& day, const std::string& prefix, int seconds = 15) {
    return WaitUntil([&] { return JdTools::WindowName(day.frame).rfind(prefix, 0) == 0; },
                     std::chrono::seconds(seconds));
}

// The frame's own top-left corner on the screen, inside the window
// manager's border: the places below count from it.
inline std::pair<int, int> JdFrameOrigin() {
    const std::string frame = Capture("xdotool search --onlyvisible --name '^Zyn Lumora - ' 2>/dev/null | head -1");
    const std::optional<WindowBox> box = WindowGeometry(frame);
    return box ? std::pair<int, int>{box->x, box->y} : std::pair<int, int>{0, 0};
}

// The screen place of a slide's middle in a sheet of six columns at the
// default zoom.
inline std::pair<int, int> JdSlideCentre(int index) {
    const auto [x, y] = JdFrameOrigin();
    return {x + 99 + 188 * (index % 6), y + 215 + 220 * (index / 6)};
}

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
inline std::array<int, 4> JdPictureBox() {
    const auto [x, y] = JdFrameOrigin();
    return {900, 600, x + 150, y + 150};
}

// The bars that float over the Image Controls bar's exposure row step aside.
inline void JdUncoverImageControls() {
    for (const char* bar : {"^Output Histogram$", "^Image Info$"}) {
        const std::string id = JdTools::FindWindow(bar, 5);
        if (!id.empty()) std::system(("xdotool windowmove --sync " + id + " 700 860").c_str());
    }
}

// Deselect All (Ctrl+D), then a click on the first slide and a Ctrl+click
// on each other.
inline void JdSelectSlides(const JourneyDay& day, std::initializer_list<int> slides) {
    JdTools::KeysTo(day.frame, "key ctrl+d");
    EXPECT_TRUE(JdTools::WaitForSelected(0));
    int selected = 0;
    for (int index : slides) {
        const auto [x, y] = JdSlideCentre(index);
        DesktopPointer::Click(x, y, 1, selected == 0 ? "" : "ctrl");
        EXPECT_TRUE(JdTools::WaitForSelected(++selected)) << "slide " << index;
    }
}

// A double-click on the slide opens its preview.
inline void JdOpenPreview(const JourneyDay& day, int index, const std::string& name) {
    const auto [x, y] = JdSlideCentre(index);
    DesktopPointer::DoubleClick(x, y);
    EXPECT_TRUE(JdWaitTitlePrefix(day, "Zyn Lumora - " + name)) << JdTools::WindowName(day.frame);
    // The title shows while the picture is still read and rendered (the
    // window answers meanwhile): the preview is ready once its progress
    // window has come and gone and the display stands still.
    WaitStill();
    JdTools::WaitNoProgressWindow();
    WaitStill();
}

struct JdBrightness {
    double before = 0, after = 0;
    std::string barAfter; // the bar's exposure text after OK, as pixels
};

// Image > Exposure Compensation..., Preview ticked, the slider stepped to
// +1.0 with the arrow keys, OK. The dialog and then the Image Controls bar
// read +1.0 and, in a preview, the picture is brighter afterwards. Each
// step of the slider is rendered at once (at the Better quality behind a
// progress window that takes the keyboard while it is up), so a key is sent
// only once the dialog shows the last one's outcome and has the keyboard
// again; keys sent in one burst are lost to the progress window.
inline JdBrightness JdExposurePlusOne(const JourneyDay& day, const std::string& shotPrefix, bool inPreview = true) {
    constexpr const char* kDialog = "Exposure Compensation";
    constexpr int kSlider = 1001, kValue = 1002, kPreview = 1341, kBarExposure = 1038;
    JdBrightness b;
    const auto rendered = [] { return !JdTools::IsVisible("^Rendering Image"); };
    WaitUntil(rendered);
    const fs::path before = JdShot(day, shotPrefix + "-1-before", 100ms);
    b.before = JdMean(before, JdPictureBox()[0], JdPictureBox()[1], JdPictureBox()[2], JdPictureBox()[3]);
    const std::string barBefore =
        JdPixels(before, kJdBarExposure[0], kJdBarExposure[1], kJdBarExposure[2], kJdBarExposure[3]);
    EXPECT_TRUE(JdTools::OpenMenu(day.frame, "key alt+i", "Image"));
    JdTools::Keys("key e");
    const std::string dialog = JdTools::FindWindow("^Exposure Compensation$", 10);
    EXPECT_FALSE(dialog.empty()) << "no Exposure Compensation dialog";
    if (dialog.empty()) return b;
    const auto control = [&](int id) { return JdFindControl(day, kDialog, id); };
    EXPECT_TRUE(WaitUntil([&] { return control(kSlider) && control(kPreview); })) << "the dialog's texts";
    // The controls' places count once the texts place the dialog where the
    // window manager put it.
    if (!JdTools::WaitPlaced(kDialog, day.texts)) return b;
    const std::optional<JdControl> preview = control(kPreview), slider = control(kSlider);
    if (!preview || !slider) return b;
    std::system(("xdotool windowfocus --sync " + dialog).c_str());
    if (!preview->checked) JdClickMiddle(preview->box);
    EXPECT_TRUE(WaitUntil([&] { return control(kPreview) && control(kPreview)->checked; })) << "Preview not ticked";
    // A click on the slider gives it the keyboard (and may move it: the keys
    // below start from wherever it lands).
    WaitUntil(rendered);
    JdClickMiddle(slider->box);
    const auto position = [&] {
        const std::optional<JdControl> s = control(kSlider);
        return s ? std::atoi(s->text.c_str()) : -100;
    };
    for (int keys = 0; keys < 45; ++keys) {
        // The click's own change first, then each key's.
        WaitUntil(rendered, std::chrono::seconds(30));
        const int at = position();
        if (at == 10) break;
        JdTools::KeysTo(dialog, at < 10 ? "key Right" : "key Left");
        WaitUntil([&] { return position() != at; });
    }
    WaitUntil(rendered, std::chrono::seconds(30));
    EXPECT_EQ(position(), 10) << "the slider is not at +1.0";
    const std::optional<JdControl> value = control(kValue);
    EXPECT_TRUE(value && value->text == "+1.0") << (value ? value->text : "no value shown");
    JdShot(day, shotPrefix + "-2-dialog-plus-one", 100ms);
    JdTools::KeysTo(dialog, "key Return");
    EXPECT_TRUE(JdWaitGone("^Exposure Compensation$")) << "OK did not end the dialog";
    const auto bar = [&] {
        const std::optional<JdControl> c = JdFindControl(day, "Image Controls", kBarExposure);
        return c ? c->text : std::string();
    };
    EXPECT_TRUE(WaitUntil([&] { return bar() == "+1.0 EV"; })) << "the bar reads " << bar();
    // The picture shows the change once drawn: looked at until it does.
    fs::path after;
    WaitUntil(
        [&] {
            if (!rendered()) return false;
            after = JdShot(day, shotPrefix + "-3-after-ok", 0ms);
            b.after = JdMean(after, JdPictureBox()[0], JdPictureBox()[1], JdPictureBox()[2], JdPictureBox()[3]);
            b.barAfter = JdPixels(after, kJdBarExposure[0], kJdBarExposure[1], kJdBarExposure[2], kJdBarExposure[3]);
            return b.barAfter != barBefore && (!inPreview || b.after > b.before + 10);
        },
        std::chrono::seconds(15));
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
    JdTools::ClickControl("Sharpening", "Preview", day.texts);
    JdTools::ClickControl("Sharpening", "Medium", day.texts);
    JdShot(day, shotPrefix + "-2-medium-previewed", 800ms);
    JdTools::ClickControl("Sharpening", "OK", day.texts);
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
    EXPECT_TRUE(JdTools::OpenMenu(day.frame, "key alt+i", "Image"));
    JdTools::Keys("key j");
    const std::string dialog = JdTools::FindWindow("^IPTC / Job Tracker Info for Image", 10);
    EXPECT_FALSE(dialog.empty()) << "no IPTC dialog";
    if (dialog.empty()) return;
    const std::string firstTitle = JdTools::WindowName(dialog);
    auto fill = [&] {
        std::system(("xdotool windowfocus --sync " + dialog).c_str());
        JdTools::ClickAt(dialog, 345, 347); // Caption
        std::system(("xdotool type --delay 15 '" + caption + "'").c_str());
        JdTools::ClickAt(dialog, 890, 23); // Keywords
        std::system(("xdotool type --delay 15 '" + keywords + "'").c_str());
        std::this_thread::sleep_for(300ms);
    };
    fill();
    JdShot(day, shotPrefix + "-1-first-image");
    if (images < 2) {
        JdTools::ClickControl("IPTC / Job Tracker Info for Image", "Done");
        EXPECT_TRUE(JdWaitGone("^IPTC / Job Tracker Info for Image")) << "Done did not end the dialog";
        return;
    }
    JdTools::ClickControl("IPTC / Job Tracker Info for Image", "Next >");
    WaitUntil([&] { return JdTools::WindowName(dialog) != firstTitle; }, 5s);
    EXPECT_NE(JdTools::WindowName(dialog), firstTitle) << "Next did not move to the second image";
    fill();
    JdShot(day, shotPrefix + "-2-second-image");
    JdTools::ClickControl("IPTC / Job Tracker Info for Image", "Done");
    EXPECT_TRUE(JdWaitGone("^IPTC / Job Tracker Info for Image")) << "Done did not end the dialog";
}

// File > Save Selected As with the choices the settings hold (folder, TIFF,
// own names), answering a replace question with Yes to All; waits until
// every expected file is there and newer than it was.
inline void JdSaveSelected(const JourneyDay& day, const std::vector<fs::path>& expected, const std::string& shotName) {
    // The files there already are made older, so that a rewrite shows in
    // their time stamps at once.
    std::map<fs::path, fs::file_time_type> was;
    for (const fs::path& f : expected)
        if (fs::exists(f)) fs::last_write_time(f, was[f] = fs::last_write_time(f) - 5s);
    EXPECT_TRUE(JdTools::OpenMenu(day.frame, "key alt+f", "File"));
    std::system("xdotool key l");
    const std::string dialog = JdTools::FindWindow("^Save Selected As$", 10);
    EXPECT_FALSE(dialog.empty()) << "no Save Selected As dialog";
    if (dialog.empty()) return;
    JdSaveFilesIn(expected.front().parent_path());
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
    WaitUntil(written, 15s);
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

// Fields of a written file as exiftool reads them, asked for together
// ("-IPTC:Keywords -Make"; exiftool starts slowly), by their names without
// the group; a field the file lacks is not there.
inline std::map<std::string, std::string> JdTags(const fs::path& file, const std::string& tags) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(Capture("exiftool -s -s -sep '|' " + tags + " '" + file.string() + "'"));
    for (std::string line; std::getline(lines, line);)
        if (const size_t colon = line.find(": "); colon != std::string::npos)
            fields[line.substr(0, colon)] = line.substr(colon + 2);
    return fields;
}
constexpr const char* kJdCaptionTags = "-IPTC:Caption-Abstract -IPTC:Keywords";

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

// File > Save Selected As over the selection: the picker, and a screenshot
// of it; "" when it does not come.
inline std::string JdOpenSaveSelected(const JourneyDay& day, const std::string& shot) {
    EXPECT_TRUE(JdTools::OpenMenu(day.frame, "key alt+f", "File"));
    std::system("xdotool key l");
    const std::string dialog = JdTools::FindWindow("^Save Selected As$", 5);
    EXPECT_FALSE(dialog.empty()) << "no Save Selected As dialog";
    // The picture once the dialog stands still.
    WaitStill();
    JdShot(day, shot, 0ms);
    return dialog;
}

// ---------------------------------------------------------------------------
// The steps after the commands of the day.

// J3b, on two raw slides of the sheet: Exposure Compensation from the Image
// menu in the first one's preview, previewed and stepped to +1.0, brightens
// the preview and shows +1.0 in the bar and on the slide; Sharpening over
// both marks both and keeps the image's sharpening mode (read from the file
// after File > Save in the preview); the IPTC dialog captions both by Next
// and Done in one undo step, which Undo takes back (checked in TIFF copies
// with exiftool; the copies are removed afterwards).
inline void J3bAdjust(const JourneyDay& day, const JdSheet& sheet, int first, int second,
                      const std::array<std::string, 2>& name) {
    const auto strip = JdStripExposure(first);
    const fs::path shown = JdShot(day, "j3b-0-sheet");
    const std::string stripBefore = JdPixels(shown, strip[0], strip[1], strip[2], strip[3]);

    // Exposure +1.0 in the preview of the focused raw image.
    JdSelectSlides(day, {first});
    JdOpenPreview(day, first, name[0]);
    JdExposurePlusOne(day, "j3b-1-exposure");
    EXPECT_TRUE(JdWaitTitlePrefix(day, "Zyn Lumora - " + name[0] + "*")) << "the preview is not marked changed";
    EXPECT_TRUE(sheet.showTab(sheet.Name()));
    const fs::path brighter = JdShot(day, "j3b-2-sheet-plus-one", 800ms);
    EXPECT_NE(JdPixels(brighter, strip[0], strip[1], strip[2], strip[3]), stripBefore)
        << "the slide's strip did not change its exposure";

    // Sharpening over two slides: the values change, the mode stays (seen
    // in the file once the preview is saved).
    const std::string sharpeningBefore = JdStoredSharpening(sheet.folder / name[0]);
    ASSERT_EQ(sharpeningBefore.front(), '[') << sharpeningBefore;
    JdSelectSlides(day, {first, second});
    JdSharpenSelection(day, first, second, "j3b-3-sharpen");
    EXPECT_TRUE(sheet.showTab(name[0]));
    EXPECT_TRUE(JdWaitTitlePrefix(day, "Zyn Lumora - " + name[0])) << JdTools::WindowName(day.frame);
    JdSavePreview(day, name[0]);
    const std::string sharpening = JdStoredSharpening(sheet.folder / name[0]);
    EXPECT_EQ(sharpening, "[" + sharpeningBefore.substr(1, sharpeningBefore.find(',') - 1) + ", 10, 10, 2]")
        << "before: " << sharpeningBefore;
    EXPECT_TRUE(sheet.showTab(sheet.Name()));

    // A caption and three keywords for both, one undo step.
    JdCaptionSelection(day, "Harbour at dawn", "boats; fog ;quay", "j3b-4-iptc");
    const std::vector<fs::path> copies{sheet.out / (fs::path(name[0]).stem().string() + ".tif"),
                                       sheet.out / (fs::path(name[1]).stem().string() + ".tif")};
    JdSaveSelected(day, copies, "j3b-5-captions-saved");
    for (const fs::path& copy : copies) {
        std::map<std::string, std::string> iptc = JdTags(copy, kJdCaptionTags);
        EXPECT_EQ(iptc["Caption-Abstract"], "Harbour at dawn") << copy;
        EXPECT_EQ(iptc["Keywords"], "boats|fog|quay") << copy;
    }

    // Undo takes both captions back in one step; the sharpening stays.
    JdTools::KeysTo(day.frame, "key ctrl+z");
    EXPECT_TRUE(JdTools::OpenMenu(day.frame, "key alt+e", "Edit"));
    JdShot(day, "j3b-6-undone-edit-menu");
    JdTools::Keys("key Escape");
    JdSaveSelected(day, copies, "j3b-7-undone-saved");
    for (const fs::path& copy : copies) {
        std::map<std::string, std::string> iptc = JdTags(copy, kJdCaptionTags);
        EXPECT_EQ(iptc["Caption-Abstract"], "") << copy;
        EXPECT_EQ(iptc["Keywords"], "") << copy;
    }
    for (const fs::path& copy : copies) fs::remove(copy);
}

// The slides of the batches: a finished picture and two raw images, by
// their places in the sheet, in name order, and their files' names; a
// sound file that belongs to the second raw image.
struct JdBatch {
    int picture, brightened, turned;
    std::string pictureName, brightenedName, turnedName, soundName;
};

// J5: the three slides saved with Save Selected As as numbered TIFF files
// Trip09.tif to Trip11.tif that outside readers accept (16-bit raw images
// with their camera's tags and the working space's profile, the settings
// asking for both); the same again answered Cancel at the replace question
// leaves every file as it was; with one raw image at +1.0 and captioned and
// the other turned, Yes to All writes all three again (brighter, captioned,
// width and height swapped); a JPEG batch; an as-is batch whose changed raw
// images carry their changes beside the same sensor data, with the raw
// image's sound file copied under its own name. The folder the saves go to
// holds nothing else at the start.
inline void J5SaveBatches(const JourneyDay& day, const JdSheet& sheet, const JdBatch& b) {
    const fs::path& out = sheet.out;
    JdSelectSlides(day, {b.picture, b.brightened, b.turned});
    std::string dialog = JdOpenSaveSelected(day, "save-1-dialog");
    ASSERT_FALSE(dialog.empty());
    JdTickRename();
    JdShot(day, "save-2-rename-ticked");
    JdSaveFilesIn(out);
    JdShot(day, "save-3-progress", 0ms);
    const char* names[] = {"Trip09.tif", "Trip10.tif", "Trip11.tif"};
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(out / names[2]); })) << "the batch was not written";
    ASSERT_TRUE(JdWaitGone("^Saving "));
    JdShot(day, "save-4-written");
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(out)) written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, std::vector<std::string>(std::begin(names), std::end(names)));
    std::vector<std::string> sums;
    for (const char* name : names) {
        const std::string info = Capture("tiffinfo '" + (out / name).string() + "' 2>&1; echo status $?");
        EXPECT_NE(info.find("status 0"), std::string::npos) << info;
        EXPECT_EQ(info.find("rror"), std::string::npos) << info;
        sums.push_back(JdSha(out / name));
    }
    // The JPEG picture keeps its size; the raw files their camera data.
    EXPECT_EQ(
        Capture("exiftool -s -s -s -ImageWidth -ImageHeight -BitsPerSample '" + (out / "Trip09.tif").string() + "'"),
        "320\n240\n8 8 8");
    // The raw images: 16 bits as the settings ask, their camera's tags and
    // the working space's profile.
    for (const char* name : {"Trip10.tif", "Trip11.tif"}) {
        const fs::path copy = out / name;
        std::map<std::string, std::string> tags =
            JdTags(copy, "-BitsPerSample -Make -Model -DateTimeOriginal -ICC_Profile:ProfileDescription");
        EXPECT_EQ(tags["BitsPerSample"], "16 16 16") << name;
        const std::string camera = tags["Make"] + "\n" + tags["Model"];
        EXPECT_TRUE(!tags["Make"].empty() && !tags["Model"].empty()) << name << ": " << camera;
        EXPECT_NE(camera.find("ZYNM11"), std::string::npos) << name << ": " << camera;
        EXPECT_NE(tags["DateTimeOriginal"], "") << name;
        EXPECT_NE(tags["ProfileDescription"], "") << name;
    }
    const fs::path atZero = sheet.scratch / "Trip10-at-0.tif";
    fs::copy_file(out / "Trip10.tif", atZero, fs::copy_options::overwrite_existing);
    const std::string turnedBefore =
        Capture("exiftool -s -s -s -ImageWidth -ImageHeight '" + (out / "Trip11.tif").string() + "'");

    // The same batch again, over the files it wrote: the replace question.
    const auto saveAgain = [&day, &out](const std::string& shot) {
        const std::string again = JdOpenSaveSelected(day, shot);
        if (again.empty()) return again;
        JdTickRename();
        JdSaveFilesIn(out);
        const std::string question = JdTools::FindWindow("^Zyn Lumora$", 10);
        EXPECT_FALSE(question.empty()) << "no replace question";
        return question;
    };

    // The same again, answered Cancel: nothing changes.
    const std::string question = saveAgain("save-5-dialog-again");
    ASSERT_FALSE(question.empty());
    JdShot(day, "save-6-replace-question");
    JdTools::KeysTo(question, "key Escape");
    EXPECT_TRUE(JdWaitGone("^Zyn Lumora$")) << "the question stays";
    JdShot(day, "save-7-cancelled");
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(JdSha(out / names[i]), sums[i]) << names[i];
    size_t count = 0;
    for (auto it = fs::directory_iterator(out); it != fs::directory_iterator(); ++it) ++count;
    EXPECT_EQ(count, 3u);

    // The first raw image at +1.0 with a caption, the second turned;
    // answered Yes to All: all three are written again.
    JdSelectSlides(day, {b.brightened});
    JdExposurePlusOne(day, "save-8a-exposure", false);
    JdCaptionSelection(day, "Harbour at dawn", "boats; fog ;quay", "save-8b-iptc", 1);
    JdSelectSlides(day, {b.turned});
    JdTools::KeysTo(day.frame, "key ctrl+r");
    JdSelectSlides(day, {b.picture, b.brightened, b.turned});
    for (const char* name : names) fs::last_write_time(out / name, fs::last_write_time(out / name) - 5s);
    fs::file_time_type before = fs::last_write_time(out / names[0]);
    for (const char* name : names) before = std::max(before, fs::last_write_time(out / name));
    const std::string again = saveAgain("save-8-dialog-yes-to-all");
    ASSERT_FALSE(again.empty());
    JdTools::KeysTo(again, "key alt+a");
    ASSERT_TRUE(WaitUntil([&] {
        for (const char* name : names)
            if (fs::last_write_time(out / name) <= before) return false;
        return true;
    })) << "the batch was not written again";
    ASSERT_TRUE(JdWaitGone("^Saving "));
    JdShot(day, "save-9-replaced");
    for (const char* name : names) EXPECT_GT(fs::last_write_time(out / name), before) << name;
    const fs::path brighter = out / "Trip10.tif";
    const double meanAtZero = JdMean(atZero, 10000, 10000, 0, 0), meanAtOne = JdMean(brighter, 10000, 10000, 0, 0);
    std::printf("Trip10.tif mean at 0: %.1f, at +1.0: %.1f\n", meanAtZero, meanAtOne);
    EXPECT_GT(meanAtOne, meanAtZero + 10);
    std::map<std::string, std::string> iptc = JdTags(brighter, kJdCaptionTags);
    EXPECT_EQ(iptc["Caption-Abstract"], "Harbour at dawn");
    EXPECT_EQ(iptc["Keywords"], "boats|fog|quay");
    const std::string turned =
        Capture("exiftool -s -s -s -ImageWidth -ImageHeight '" + (out / "Trip11.tif").string() + "'");
    const size_t cut = turnedBefore.find('\n');
    ASSERT_NE(cut, std::string::npos) << turnedBefore;
    EXPECT_EQ(turned, turnedBefore.substr(cut + 1) + "\n" + turnedBefore.substr(0, cut))
        << "the turn is not in the file";
    EXPECT_NE(turnedBefore.substr(cut + 1), turnedBefore.substr(0, cut));
    EXPECT_NE(Capture("tiffinfo '" + (out / "Trip11.tif").string() + "' 2>&1 | grep -c 'Image Width: " +
                      turnedBefore.substr(cut + 1) + " Image Length: " + turnedBefore.substr(0, cut) + "'"),
              "0");

    // The picker with the type after the last one chosen, renaming ticked.
    const auto nextType = [&day](const std::string& shot, const std::string& type) {
        const std::string picker = JdOpenSaveSelected(day, shot);
        if (picker.empty()) return picker;
        if (!JdTools::PickFromList("Save Selected As", kJdPickerTypeList, "Down", type, day.texts)) {
            ADD_FAILURE() << "the type list does not show " << type;
            return std::string();
        }
        JdTickRename();
        return picker;
    };

    // A JPEG batch: the second format.
    dialog = nextType("save-10-dialog-jpeg", "Standard JPEG (*.jpg)");
    ASSERT_FALSE(dialog.empty());
    JdShot(day, "save-11-jpeg-chosen");
    JdSaveFilesIn(out);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(out / "Trip11.jpg"); })) << "the batch was not written";
    ASSERT_TRUE(JdWaitGone("^Saving "));
    for (const char* name : {"Trip09.jpg", "Trip10.jpg", "Trip11.jpg"})
        EXPECT_EQ(Capture("djpeg '" + (out / name).string() + "' >/dev/null 2>&1; echo $?"), "0") << name;

    // As is, base Job with 3 digits: the files keep their own extensions.
    dialog = nextType("save-12-dialog-as-is", "As Is");
    ASSERT_FALSE(dialog.empty());
    JdTools::ClickAt(dialog, 299, 470);
    std::system("xdotool key ctrl+a type Job");
    JdTools::ClickAt(dialog, 157, 501);
    std::system("xdotool key ctrl+a type 3");
    JdTools::ClickAt(dialog, 182, 533);
    std::system("xdotool key ctrl+a type 1");
    JdShot(day, "save-13-as-is-job");
    JdSaveFilesIn(out);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(out / "Job003.ZYR"); })) << "the batch was not written";
    ASSERT_TRUE(JdWaitGone("^Saving "));
    JdShot(day, "save-14-as-is-written");
    // The picture without changes is copied byte for byte; the raw images
    // with changes carry them in the copy beside the same sensor data.
    EXPECT_EQ(JdSha(out / ("Job001" + fs::path(b.pictureName).extension().string())),
              JdSha(sheet.folder / b.pictureName));
    for (const auto& [copy, source] :
         {std::pair{"Job002.ZYR", b.brightenedName}, std::pair{"Job003.ZYR", b.turnedName}}) {
        EXPECT_NE(JdSha(out / copy), JdSha(sheet.folder / source)) << copy << ": the changes are not in the copy";
        const std::string sensor = JdSensorBytes(sheet.folder / source);
        EXPECT_FALSE(sensor.empty()) << source;
        EXPECT_TRUE(JdSensorBytes(out / copy) == sensor) << copy << ": the sensor data changed";
    }
    // The second raw image's sound file beside the copies, under its own name.
    EXPECT_EQ(JdSha(out / b.soundName), JdSha(sheet.folder / b.soundName));
}

// File > Close of the active preview, a screenshot of the question to save
// its changes and the answer given by the keys.
inline void JdCloseAndAnswer(const JourneyDay& day, const std::string& keys, const std::string& shot) {
    EXPECT_TRUE(JdTools::CloseFromFileMenu(day.frame)) << "File > Close did not go through the File menu";
    const std::string question = JdTools::FindWindow("^Zyn Lumora$", 10);
    ASSERT_FALSE(question.empty()) << "no save question";
    JdShot(day, shot, 300ms);
    JdTools::KeysTo(question, keys);
    EXPECT_TRUE(JdWaitGone("^Zyn Lumora$")) << "the question stays";
}

// J6, a changed preview closed: the close asks with the file's full path;
// Cancel keeps the window, No closes it leaving the file as it was.
inline void J6CloseUnsaved(const JourneyDay& day, const JdSheet& sheet, const std::string& name,
                           const std::string& shotPrefix) {
    const fs::path raw = sheet.folder / name;
    const std::string original = JdSha(raw);
    ASSERT_TRUE(sheet.showTab(name));
    ASSERT_TRUE(JdWaitTitlePrefix(day, "Zyn Lumora - " + name, 10)) << JdTools::WindowName(day.frame);
    JdCloseAndAnswer(day, "key Escape", shotPrefix + "-1-save-changes-question");
    EXPECT_EQ(JdTools::WindowName(day.frame).rfind("Zyn Lumora - " + name, 0), 0u) << "Cancel closed the window";
    JdCloseAndAnswer(day, "key alt+n", shotPrefix + "-2-answered-no");
    WaitUntil([&] { return JdTools::WindowName(day.frame).rfind("Zyn Lumora - " + name, 0) != 0; }, 5s);
    EXPECT_NE(JdTools::WindowName(day.frame).rfind("Zyn Lumora - " + name, 0), 0u) << "No kept the window";
    EXPECT_EQ(JdSha(raw), original) << "No changed the file";
}

// J6, a raw image's preview opened from the shell and turned is closed
// through J6CloseUnsaved (the sheet comes forward again); reopened, set to
// +1.0 and closed with Yes, the file takes the settings beside the same
// sensor data and shows +1.0 when opened again; Save As TIFF (chosen in the
// open type list by the keys toTiff, from the type the last save left) with
// the name shot gives shot.tif in the folder the saves go to. No other
// preview is open.
inline void J6PreviewSaves(const JourneyDay& day, const JdSheet& sheet, const std::string& name,
                           const std::string& toTiff) {
    const fs::path raw = sheet.folder / name;
    const std::string sensor = JdSensorBytes(raw);
    ASSERT_FALSE(sensor.empty());
    auto openPreview = [&] {
        sheet.openFile(raw);
        EXPECT_TRUE(JdWaitTitlePrefix(day, "Zyn Lumora - " + name, 10)) << JdTools::WindowName(day.frame);
        JdWaitGone("^Rendering Image");
    };
    openPreview();
    JdTools::KeysTo(day.frame, "key ctrl+r"); // a turn: the preview has a change
    EXPECT_TRUE(JdWaitTitlePrefix(day, "Zyn Lumora - " + name + "*")) << "the turn did not mark the preview changed";
    J6CloseUnsaved(day, sheet, name, "j6-preview");
    EXPECT_TRUE(JdTools::WaitForName(day.frame, "Zyn Lumora - " + sheet.Name())) << JdTools::WindowName(day.frame);
    const std::string original = JdSha(raw);

    openPreview();
    const JdBrightness plusOne = JdExposurePlusOne(day, "j6-preview-3-exposure");
    JdCloseAndAnswer(day, "key alt+y", "j6-preview-4-answered-yes");
    EXPECT_TRUE(JdTools::WaitForName(day.frame, "Zyn Lumora - " + sheet.Name())) << JdTools::WindowName(day.frame);
    EXPECT_NE(JdSha(raw), original) << "Yes wrote nothing";
    EXPECT_TRUE(JdSensorBytes(raw) == sensor) << "Yes changed the sensor data";

    // Opened again it shows +1.0; Save As, TIFF, the name shot.
    openPreview();
    const fs::path reopened = JdShot(day, "j6-preview-5-reopened", 800ms);
    EXPECT_EQ(JdPixels(reopened, kJdBarExposure[0], kJdBarExposure[1], kJdBarExposure[2], kJdBarExposure[3]),
              plusOne.barAfter)
        << "the bar does not read +1.0";
    EXPECT_GT(JdMean(reopened, JdPictureBox()[0], JdPictureBox()[1], JdPictureBox()[2], JdPictureBox()[3]),
              plusOne.before + 10)
        << "the picture is not brighter";
    EXPECT_TRUE(JdTools::OpenMenu(day.frame, "key alt+f", "File"));
    std::system("xdotool key a");
    const std::string dialog = JdTools::FindWindow("^Save As$", 10);
    ASSERT_FALSE(dialog.empty()) << "no Save As dialog";
    // The toolkit's file dialog names none of its parts in the window
    // texts: it is clicked at its places once it stands still.
    WaitStill();
    EXPECT_EQ(JdTools::WindowName(day.frame).rfind("Zyn Lumora - " + name, 0), 0u);
    // The type list, below the New Folder row.
    EXPECT_TRUE(JdTools::PickFromListAt(dialog, 239, 413, toTiff)) << "no TIFF chosen";
    JdTools::ClickAt(dialog, 239, 373); // the name field
    std::system("xdotool key ctrl+a type shot");
    WaitStill();
    JdShot(day, "j6-preview-6-save-as-dialog", 0ms);
    std::system("xdotool key Return");
    const fs::path shot = sheet.out / "shot.tif";
    WaitUntil([&] { return fs::exists(shot); });
    JdWaitGone("^Saving ");
    JdShot(day, "j6-preview-7-saved-as");
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_NE(Capture("tiffinfo '" + shot.string() + "' 2>&1; echo status $?").find("status 0"), std::string::npos);
}
