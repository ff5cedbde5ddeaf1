// Thumbnails: fitting to the limits, letterboxing, byte limits, model limits,
// gray to RGB, reading from a file, and the two reductions against a
// reduction written here from their formulas.
#include "CoreTestSupport.h"
#include "File.h"
#include "NbErrorCodes.h"
#include "TempFolder.h"
#include "Thumbnail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace NimbalCore;

namespace {

// The reduction as the formulas state it, for a normal thumbnail.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& src, int w, int h, int channels, int bytes, int mode,
                               int outW, int outH, double scale) {
    std::vector<uint8_t> out(size_t(outW) * outH * channels);
    // scale is source pixels per output pixel. The two samples blended lie c pixels apart, at
    // least one: scale 2.4 gives half 1 and c 1, scale 1.875 gives half 0 and still c 1.
    const int half = int(scale * 0.5), c = std::max(1, half);
    const int sampleByte = bytes == 2 ? 1 : 0;
    const int rowBytes = w * channels * bytes;
    // Finds the byte offset o of output column i and its fraction f in sixteenths. The clamp keeps
    // the second sample, c pixels to the right, inside the row. At scale 375/156 with three
    // one-byte channels, column 1 lies at 2.40, so o is 6 and f is 6.
    auto column = [&](int i, int& o, int& f) {
        const double x = scale * i;
        int whole = std::min(int(x), std::max(0, w - 1 - c));
        f = int((x - std::trunc(x)) * 16);
        o = sampleByte + bytes * channels * whole;
    };
    std::vector<uint8_t> previous(static_cast<size_t>(rowBytes));
    int next = half, done = 0;
    const int d = c * bytes * channels;
    for (int n = 1; n <= h && done < outH; ++n) {
        const uint8_t* row = &src[size_t(n - 1) * rowBytes];
        // n counts rows from 1. Row 1 is held in any case, because below scale 2 half is 0 and
        // next starts at 0, which n never equals.
        if (n == 1 || n == next) previous.assign(row, row + rowBytes);
        if (n != next + c) continue;
        // An output row is due c rows after the held one. At scale 375/156 the first comes at n =
        // 2: pos is 0.416 and g is 6.
        const double pos = double(n - 1) / scale;
        const int g = int((pos - std::trunc(pos)) * 16);
        for (int k = 0; k < outW; ++k) {
            int o, f;
            column(k, o, f);
            for (int j = 0; j < channels; ++j) {
                const int at = o + j * bytes;
                int v;
                if (mode == Thumbnail::Average) {
                    v = (row[at] + row[at + d] + previous[at] + previous[at + d]) / 4;
                } else {
                    // The weights of each pair add up to 16, so both passes together scale by 256,
                    // and four samples of 255 come back as exactly 255.
                    const int cur = row[at] * (16 - f) + row[at + d] * f;
                    const int pre = previous[at] * (16 - f) + previous[at + d] * f;
                    v = (cur * g + pre * (16 - g)) / 256;
                }
                out[(size_t(done) * outW + k) * channels + j] = uint8_t(v);
            }
        }
        ++done;
        if (mode == Thumbnail::Average) {
            // Computed from the full scale each time, so no rounding adds up. The row to hold next
            // can be the one just read: at scale 1.5 the first output row leaves next at 1 while n
            // is already 1. That is why it is copied here.
            next = int(done * scale) + half;
            previous.assign(row, row + rowBytes);
        } else {
            next = done * int(scale) + half;
        }
    }
    return out;
}

} // namespace

TEST(ThumbnailTest, FittingCases) {
    // A scale of 0 means the scale is not checked. With three channels, 115 x 86 takes 29670 bytes
    // and stays under the limit of 30000, where 116 x 87 would need 30276.
    struct Case {
        int w, h, kind, mode, byteLimit;
        int outW, outH, modeAfter;
        double scale;
    } cases[] = {
        {375, 250, 0, 2, -1, 156, 104, 2, 375.0 / 156}, {100, 75, 0, 2, -1, 100, 75, 1, 1.0},
        {3000, 2000, 2, 2, -1, 160, 120, 2, 18.75},     {200, 150, 1, 0, 30000, 115, 86, 0, 0},
        {200, 150, 0, 0, 30000, 156, 116, 0, 0}, // the limit counts only for kind 1
    };
    for (const Case& c : cases) {
        Thumbnail t;
        t.Setup(NbRect(0, 0, c.w - 1, c.h - 1), 3, 1, c.kind, c.mode, c.byteLimit);
        EXPECT_EQ(t.GetBounds(), NbRect(0, 0, c.outW - 1, c.outH - 1)) << c.w << "x" << c.h;
        EXPECT_EQ(t.GetMode(), c.modeAfter);
        if (c.scale != 0) {
            EXPECT_DOUBLE_EQ(t.GetScale(), c.scale);
        }
    }
    Thumbnail box;
    box.Setup(NbRect(0, 0, 2999, 1999), 3, 2, 2, 2, -1);
    // At scale 18.75 the 2000 rows shrink to 106. The 14 rows left of the 120 are split evenly,
    // which puts the picture 7 rows down.
    EXPECT_EQ(box.GetVisibleWidth(), 160);
    EXPECT_EQ(box.GetVisibleHeight(), 106);
    EXPECT_EQ(box.GetLetterboxTop(), 7);
    EXPECT_EQ(box.GetByteBudget(), 8500);
    Thumbnail copy;
    // Mode 1 is what the 100 x 75 source above ended with, at scale 1. A source 200 wide is over
    // the limit, so asking for that mode throws.
    EXPECT_EQ(coretest::CodeOf([&] { copy.Setup(NbRect(0, 0, 199, 99), 3, 1, 0, 1, -1); }), NbErrBadThumbnailRect);
    NbRect empty(5, 5, 4, 9);
    EXPECT_EQ(coretest::CodeOf([&] { copy.ForceRectToThumbnailLimits(empty, 3, -1); }), NbErrBadThumbnailRect);
}

TEST(ThumbnailTest, ModelLimitsAndGrayToRgb) {
    Thumbnail t;
    EXPECT_EQ(t.SetLimitsForModel("ZYNM05 Plover"), 255);
    EXPECT_EQ(t.GetMaxWidth(), 255);
    EXPECT_EQ(t.GetByteBudget(), 35000);
    Thumbnail u;
    EXPECT_EQ(u.SetLimitsForModel("Unknown"), -1);
    EXPECT_EQ(u.GetMaxWidth(), 156);
    u.SetLimits(NbRect(0, 0, 99, 49));
    EXPECT_EQ(u.GetMaxHeight(), 50);

    Thumbnail g;
    g.Setup(NbRect(0, 0, 9, 4), 1, 1, 0, 1, -1);
    std::vector<uint8_t> row(10);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 10; ++x) row[x] = uint8_t(y * 10 + x);
        g.AddRow(row.data());
    }
    g.ConvertGrayToRGB();
    // Ten RGB pixels need 30 bytes but a row takes 32, so pixels must be reached through
    // GetPixelAddress, not by counting from the start.
    EXPECT_EQ(g.GetRowBytes(), 32);
    EXPECT_EQ(g.GetChannels(), 3);
    const uint8_t* p = g.GetPixelAddress(3, 2);
    EXPECT_EQ(p[0], 23);
    EXPECT_EQ(p[1], 23);
    EXPECT_EQ(p[2], 23);
}

TEST(ThumbnailTest, ReductionsEqualTheFormulasOnRandomSources) {
    std::mt19937 random(29);
    struct Case {
        int w, h, channels, bytes, mode;
    } cases[] = {{375, 250, 3, 1, 2}, {375, 250, 3, 1, 0}, {611, 403, 3, 2, 2},
                 {611, 403, 3, 2, 0}, {300, 900, 1, 1, 2}, {1000, 130, 1, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " ch " << c.channels << " b " << c.bytes << " m "
                                        << c.mode);
        std::vector<uint8_t> src(size_t(c.w) * c.h * c.channels * c.bytes);
        for (uint8_t& b : src) b = uint8_t(random());
        Thumbnail t;
        t.Setup(NbRect(0, 0, c.w - 1, c.h - 1), c.channels, c.bytes, 0, c.mode, -1);
        const size_t rowBytes = size_t(c.w) * c.channels * c.bytes;
        for (int y = 0; y < c.h; ++y) t.AddRow(&src[y * rowBytes]);
        t.Finish();
        const int outW = int(t.GetBounds().Width()), outH = int(t.GetBounds().Height());
        // The reference takes the size and scale from the thumbnail, so only the reduction is
        // compared here; FittingCases covers the fitting.
        const std::vector<uint8_t> want =
            Reference(src, c.w, c.h, c.channels, c.bytes, c.mode, outW, outH, t.GetScale());
        const auto* got = static_cast<const uint8_t*>(t.GetPixels());
        EXPECT_EQ(std::vector<uint8_t>(got, got + want.size()), want);
        EXPECT_TRUE(t.IsFinished());
    }
}

TEST(ThumbnailTest, LetterboxedRowsLandBetweenThePadding) {
    Thumbnail t;
    const int w = 300, h = 100;
    // The scale is 300 / 160 = 1.875, which leaves 53 rows, from 33 to 85. Every source byte is
    // 200, so blending cannot change it and only the placement shows.
    t.Setup(NbRect(0, 0, w - 1, h - 1), 3, 1, 2, 2, -1);
    EXPECT_EQ(t.GetVisibleHeight(), 53);
    EXPECT_EQ(t.GetLetterboxTop(), 33);
    std::vector<uint8_t> row(size_t(w) * 3, 200);
    for (int y = 0; y < h; ++y) t.AddRow(row.data());
    EXPECT_EQ(*t.GetPixelAddress(0, 32), 0);
    EXPECT_EQ(*t.GetPixelAddress(0, 33), 200);
    EXPECT_EQ(*t.GetPixelAddress(159, 33 + 52), 200);
    EXPECT_EQ(*t.GetPixelAddress(0, 33 + 53), 0);
}

TEST(ThumbnailTest, ReadFromFileRefusesBoundsTheFileCannotHold) {
    const lumora::test::TempFolder folder;
    const std::string path = folder.file("thumbnail");
    std::string bytes(1000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i);
    coretest::WriteAll(path, bytes);
    File file{FilePathSpec(path)};
    file.Open(File::ReadBinary);
    Thumbnail t;
    t.SetBounds(NbRect(0, 0, 9, 9));
    EXPECT_EQ(t.ReadFromFile(&file, 100), 300);
    // Row 1 starts 30 bytes after offset 100, and each byte of the file holds its own index modulo
    // 256.
    EXPECT_EQ(*t.GetPixelAddress(0, 1), uint8_t(130));
    // Bounds as a damaged directory could give them.
    t.SetBounds(NbRect(0, 0, 65535, 65535));
    // 65536 x 65536 is 2^32, which a 32-bit product would wrap to 0, a size that seems to fit any
    // file.
    EXPECT_EQ(coretest::CodeOf([&] { t.ReadFromFile(&file, 0); }), NbErrThumbnailReadFailed);
    EXPECT_EQ(t.GetSize(), 300); // refused before anything was allocated
    t.SetBounds(NbRect(0, 0, 9, 9));
    // 800 + 300 bytes would end past the file's 1000.
    EXPECT_EQ(coretest::CodeOf([&] { t.ReadFromFile(&file, 800); }), NbErrThumbnailReadFailed);
    t.SetBounds(NbRect(0, 0, -1, 9));
    EXPECT_EQ(coretest::CodeOf([&] { t.ReadFromFile(&file, 0); }), NbErrThumbnailReadFailed);
    file.Close();
}
