// Files whose IPTC entry claims far more bytes than the file holds (a flipped
// bit, or a file made to hurt): they open as they would without the block, and
// opening them costs no more memory than their size. The address space is
// capped, which leaves no room for a sanitizer's shadow memory, so this runs in
// the tree built without one.
#include "ZynTestSupport.h"

#include "ClaimedEntry.h"

#include "Image.h"
#include "ImageWerks.h"
#include "Sanitized.h"
#include "Vq.h"
#include "ZyrCameraFile.h"
#include "ZyrOldestSample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

using namespace NimbalCore;
using namespace zyntest;

namespace {

constexpr uint16_t kIptcTag = 33723;

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Rewrites the IPTC entry of the file's first directory that has one: its
// type and count, and its value word unless keepOffset.
void ClaimIptc(const std::string& path, uint16_t type, uint32_t count, bool keepOffset = true, uint32_t offset = 0) {
    std::string bytes = ReadAll(path);
    ASSERT_GE(bytes.size(), 8u);
    const bool big = bytes[0] == 'M';
    auto get16 = [&](size_t at) {
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        return big ? uint16_t(b[0] << 8 | b[1]) : uint16_t(b[1] << 8 | b[0]);
    };
    auto put = [&](size_t at, uint32_t value, int width) {
        for (int i = 0; i < width; ++i) bytes[at + size_t(i)] = char(uint8_t(value >> (8 * (big ? width - 1 - i : i))));
    };
    for (size_t at = 0; at + 12 <= bytes.size(); ++at) {
        const uint16_t entryType = get16(at + 2);
        if (get16(at) != kIptcTag || (entryType != 7 && entryType != 4)) continue;
        put(at + 2, type, 2);
        put(at + 4, count, 4);
        if (!keepOffset) put(at + 8, offset, 4);
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        return;
    }
    FAIL() << "no IPTC entry in " << path;
}

std::vector<uint8_t> Caption() {
    std::vector<uint8_t> iptc = {0x1C, 2, 120, 0, 7, 'c', 'a', 'p', 't', 'i', 'o', 'n'};
    iptc.resize(64, 0);
    return iptc;
}

enum class Kind { Family1, Family3, Mono, Oldest, RgbTiff };

std::string WriteWithIptc(const lumora::test::TempFolder& folder, const std::string& name, Kind kind) {
    if (kind == Kind::Oldest) {
        ZyrOldestOptions o;
        o.sensorWidth = 640, o.sensorHeight = 480;
        o.iptc = true;
        WriteBytes(folder.file(name), ZyrOldestSample::Make(o));
        return folder.file(name);
    }
    if (kind == Kind::RgbTiff) {
        ZyrCameraFileOptions o;
        o.rgbTiff = true;
        o.width = 520;
        o.iptc = Caption();
        o.settingsData = true;
        WriteBytes(folder.file(name), ZyrCameraFile::Make(o));
        return folder.file(name);
    }
    ZyrSampleOptions o = FixtureOptions(kind == Kind::Family1   ? Fixture::Family1
                                        : kind == Kind::Family3 ? Fixture::Family3
                                                                : Fixture::Mono);
    o.iptc = true;
    o.settingsData = true;
    return WriteRaw(folder, name, o);
}

struct Claim {
    const char* name;
    Kind kind;
    uint16_t type;
    uint32_t count;
    bool keepOffset;
    uint32_t offset;
};

// Every kind whose head carries an IPTC entry, with a count of bytes near 4 GiB,
// of LONGs whose bytes pass 32 bits, at the block's own offset, at offset 0
// (a copy without a read) and beyond the file.
const Claim kClaims[] = {
    {"Family1Bytes", Kind::Family1, 7, 0xFFFFFFF0u, true, 0},
    {"Family1Longs", Kind::Family1, 4, 0x3FFFFFFCu, true, 0},
    {"Family1LongsPast32Bits", Kind::Family1, 4, 0xFFFFFFF0u, true, 0},
    {"Family1AtOffsetZero", Kind::Family1, 7, 0xFFFFFFF0u, false, 0},
    {"Family1BeyondTheFile", Kind::Family1, 7, 64, false, 0x7FFFFF00u},
    {"Family3Bytes", Kind::Family3, 7, 0xFFFFFFF0u, true, 0},
    {"MonoBytes", Kind::Mono, 7, 0xFFFFFFF0u, true, 0},
    {"OldestBytes", Kind::Oldest, 7, 0xFFFFFFF0u, true, 0},
    {"OldestAtOffsetZero", Kind::Oldest, 7, 0xFFFFFFF0u, false, 0},
    {"RgbTiffLongs", Kind::RgbTiff, 4, 0x3FFFFFFCu, true, 0},
};

void PrintTo(const Claim& claim, std::ostream* out) { *out << claim.name; }

// The oldest models' files open through the interface only: the factory
// leaves them to a forced open.
bool FactoryOpens(Kind kind) { return kind != Kind::Oldest; }

// In the capped child: the interface opens every file and answers no IPTC
// block, and the image factory (for the kinds it opens) opens every file
// with an empty record, the images held open together. 0 when that holds,
// else a code that says where it failed.
int OpenUnderCap(const std::vector<std::string>& paths, bool factory) {
    for (const std::string& path : paths) {
        ImageInfoRecord info;
        std::memset(&info, 0, sizeof info);
        if (VqOpenImageFile(path.c_str(), &info) != 0) return 4;
        union {
            uint32_t words[6];
            VqIptcRecord iptc;
        } value{};
        const uint32_t asked = VqGetExtension(&info, 26, &value);
        VqCloseImage(&info);
        if (asked != 0) return 5;
        if (value.iptc.length != 0) return 6;
    }
    std::vector<ImageRef> open(paths.size());
    for (size_t i = 0; factory && i < paths.size(); ++i) {
        int opened = 0;
        if (CodeOf([&] { opened = ImageWerks().OpenImage(FilePathSpec(paths[i]), open[i]); }) != 0) return 8;
        if (opened != 0) return 7;
        if (!open[i]->GetIPTCRecord()->IsEmpty()) return 9;
    }
    return 0;
}

class ZynClaimedLengthDeathTest : public testing::TestWithParam<Claim> {};

TEST_P(ZynClaimedLengthDeathTest, OpensWithoutTheBlockInBoundedMemory) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer's own memory needs the address space";
    const Claim& c = GetParam();
    lumora::test::TempFolder files;
    const std::string warmUp = WriteWithIptc(files, "CLEAN.ZYR", c.kind);
    const std::string path = WriteWithIptc(files, "CLAIM.ZYR", c.kind);
    ClaimIptc(path, c.type, c.count, c.keepOffset, c.offset);
    EXPECT_EXIT(RunCapped(warmUp, [&] { return OpenUnderCap({path}, FactoryOpens(c.kind)); }),
                testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Claims, ZynClaimedLengthDeathTest, testing::ValuesIn(kClaims),
                         [](const testing::TestParamInfo<Claim>& info) { return std::string(info.param.name); });

// A folder of such files, all open at once as a sheet holds them: the memory
// is bounded by the files, not by what they claim.
TEST(ZynClaimedLengthFolderDeathTest, SixFilesOpenTogetherInBoundedMemory) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer's own memory needs the address space";
    lumora::test::TempFolder files;
    const std::string warmUp = WriteWithIptc(files, "CLEAN.ZYR", Kind::Family1);
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) {
        paths.push_back(WriteWithIptc(files, "CLAIM" + std::to_string(i) + ".ZYR", Kind::Family1));
        ClaimIptc(paths.back(), 7, 0xFFFFFFF0u);
    }
    EXPECT_EXIT(RunCapped(warmUp, [&] { return OpenUnderCap(paths, true); }), testing::ExitedWithCode(0), "");
}

} // namespace
