// Raw files, camera JPEG and RGB files whose directories claim counts and
// sizes the file does not hold, through every road that reads the field: the
// interface's calls and the image kinds as the program uses them. Each case
// runs in a child whose address space is capped just above what is in use, so
// that a reader sized by the claim fails there instead of answering as
// memory allows; the answer must be the one the file's own bytes give. The
// cap leaves no room for a sanitizer's shadow memory, so this runs in the tree
// built without one.
#include "ZynTestSupport.h"

#include "ClaimedEntry.h"

#include "Image.h"
#include "ImageWerks.h"
#include "NbErrorCodes.h"
#include "Sanitized.h"
#include "TiffTagNumbers.h"
#include "Vq.h"
#include "ZyrCameraFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

using namespace NimbalCore;
using namespace zyntest;
using factorytest::KindsScope;

// Named: the limit tests are compiled in one unit.
namespace zynclaims {

using lumora::tiff::Tag;
using lumora::tiff::TagNumber;

// Hostile values of a 32-bit count or size; kFileSizePlusOne stands for the
// file's size + 1.
constexpr uint32_t kFileSizePlusOne = 0;
const uint32_t kHostileCounts[] = {1, 0x7FFFFFFFu, 0xFFFFFFF0u, 0x3FFFFFF0u, kFileSizePlusOne};

std::string HostileName(uint32_t value) {
    switch (value) {
    case kFileSizePlusOne: return "FileSizePlusOne";
    case 1: return "One";
    case 0x7FFFFFFFu: return "Int32Max";
    case 0xFFFFFFF0u: return "NearFourGiB";
    default: return "NearOneGiB";
    }
}

enum class Kind { Family1, Family2, Family3, Version3, CameraJpeg };

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Family1: return "Family1";
    case Kind::Family2: return "Family2";
    case Kind::Family3: return "Family3";
    case Kind::Version3: return "Version3";
    default: return "CameraJpeg";
    }
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// A small file of the kind with the camera-settings data (tag 1009).
std::string WriteKind(const lumora::test::TempFolder& folder, const std::string& name, Kind kind) {
    if (kind == Kind::CameraJpeg) {
        ZyrCameraFileOptions o;
        o.settingsData = true;
        o.tagWord = 1;
        WriteBytes(folder.file(name), ZyrCameraFile::Make(o));
        return folder.file(name);
    }
    ZyrSampleOptions o = FixtureOptions(kind == Kind::Family3 ? Fixture::Family3 : Fixture::Family1, 64, 48);
    if (kind == Kind::Family2) o.model = "ZYNM13";
    if (kind == Kind::Version3) o.version = 0x03000000;
    return WriteRaw(folder, name, o);
}

uint32_t Hostile(uint32_t value, const std::string& path) {
    return value == kFileSizePlusOne ? uint32_t(ReadAll(path).size() + 1) : value;
}

// The camera-settings data ------------------------------------------------------------

constexpr uint16_t kSettingsTag = TagNumber(Tag::CameraSettings);
constexpr uint32_t kMostSettingsBytes = 512;
constexpr uint32_t kSettingsTextLength = 17, kSettingsText = 18;

struct SettingsClaim {
    Kind kind;
    uint32_t count;
};

void PrintTo(const SettingsClaim& c, std::ostream* out) { *out << KindName(c.kind) << HostileName(c.count); }

std::vector<SettingsClaim> SettingsClaims() {
    std::vector<SettingsClaim> claims;
    for (Kind kind : {Kind::Family1, Kind::Family2, Kind::Family3, Kind::Version3, Kind::CameraJpeg})
        for (uint32_t count : kHostileCounts) claims.push_back({kind, count});
    return claims;
}

// Exit codes of the child, by the road that failed.
enum SettingsFailure {
    kInterfaceLength = 10, // extension 17 answers more than the data kept
    kInterfaceCopy,        // extension 18 copies other bytes than extension 17 counts
    kInterfaceBytes,       // the bytes copied are not the file's
    kKindText,             // the kind's settings text is not the data kept
    kKindCopies,           // six copies held together read otherwise than one
};

// In the capped child: the interface answers a length no larger than what it
// keeps (at most 512 bytes), copies exactly that many of the file's bytes, and
// the raw kind, with six copies of the file open together, shows those bytes
// as its camera-settings text. Either may refuse the file instead.
int ReadSettingsUnderCap(const std::vector<std::string>& paths) {
    const std::string bytes = ReadAll(paths[0]);
    std::string kept;
    bool interfaceOpened = false;
    {
        ImageInfoRecord info;
        std::memset(&info, 0, sizeof info);
        if (VqOpenImageFile(paths[0].c_str(), &info) == 0) {
            interfaceOpened = true;
            uint32_t word[8] = {};
            const uint32_t lengthStatus = VqGetExtension(&info, kSettingsTextLength, word);
            const int32_t length = int32_t(word[0]);
            std::vector<uint8_t> copy(kMostSettingsBytes + 64, 0xAA);
            void* where[4] = {copy.data(), nullptr, nullptr, nullptr};
            const uint32_t copyStatus = VqGetExtension(&info, kSettingsText, where);
            VqCloseImage(&info);
            if (lengthStatus == 0) {
                if (length < 0 || uint32_t(length) > kMostSettingsBytes) return kInterfaceLength;
                const bool copied = copyStatus == 0 || (length == 0 && copyStatus == VQ_ERR_VALUE_ABSENT);
                if (!copied || std::any_of(copy.begin() + length, copy.end(), [](uint8_t b) { return b != 0xAA; }))
                    return kInterfaceCopy;
                kept.assign(reinterpret_cast<const char*>(copy.data()), size_t(length));
                // Data longer than the value word lies at its offset.
                const uint32_t offset = EntryValue(bytes, Directory::Private, kSettingsTag);
                const uint64_t at = TiffBase(bytes) + offset;
                if (length > 4 &&
                    (at + uint64_t(length) > bytes.size() || bytes.compare(at, size_t(length), kept) != 0))
                    return kInterfaceBytes;
            }
        }
    }
    const std::string text = kept.substr(0, std::min(kept.size(), kept.find('\0')));
    std::vector<ImageRef> open(paths.size());
    std::string first;
    for (size_t i = 0; i < paths.size(); ++i) {
        int opened = 0;
        const int thrown = CodeOf([&] { opened = ImageWerks().OpenImage(FilePathSpec(paths[i]), open[i]); });
        if (thrown != 0 || opened != 0 || !open[i]) {
            // The kind refuses what the interface refused, or data it cannot read.
            if (i == 0) return 0;
            return kKindCopies;
        }
        const std::string block = open[i]->GetCameraSettingsBlock();
        if (i == 0) first = block;
        if (block != first) return kKindCopies;
    }
    if (!interfaceOpened || first.size() < text.size() ||
        first.compare(first.size() - text.size(), text.size(), text) != 0)
        return kKindText;
    return 0;
}

[[noreturn]] void ReadSettingsInChild(const std::string& warmUp, const std::vector<std::string>& paths) {
    KindsScope scope;
    RunCapped(
        [&] {
            ImageRef image;
            return ImageWerks().OpenImage(FilePathSpec(warmUp), image) == 0;
        },
        [&] { return ReadSettingsUnderCap(paths); });
}

class ZynClaimedSettingsDeathTest : public testing::TestWithParam<SettingsClaim> {};

// A count far beyond the data (tag 1009) neither sizes an allocation nor
// reaches a caller: what is answered and shown is the data kept.
TEST_P(ZynClaimedSettingsDeathTest, TheLengthAnsweredIsTheDataKept) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer's own memory needs the address space";
    const SettingsClaim& c = GetParam();
    lumora::test::TempFolder files;
    const std::string warmUp = WriteKind(files, "CLEAN.ZYR", c.kind);
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) {
        paths.push_back(WriteKind(files, "CLAIM" + std::to_string(i) + ".ZYR", c.kind));
        ASSERT_TRUE(PatchEntryInFile(paths.back(), Directory::Private, kSettingsTag, EntryField::Count,
                                     Hostile(c.count, paths.back())));
    }
    EXPECT_EXIT(ReadSettingsInChild(warmUp, paths), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Claims, ZynClaimedSettingsDeathTest, testing::ValuesIn(SettingsClaims()),
                         [](const testing::TestParamInfo<SettingsClaim>& info) {
                             return std::string(KindName(info.param.kind)) + HostileName(info.param.count);
                         });

} // namespace zynclaims
