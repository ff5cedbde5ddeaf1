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

#include "Histogram.h"
#include "Image.h"
#include "ImageRendering.h"
#include "ImageWerks.h"
#include "NbErrorCodes.h"
#include "Sanitized.h"
#include "TiffTagNumbers.h"
#include "Vq.h"
#include "YlmRefPtr.h"
#include "ZyrCameraFile.h"
#include "ZyrOldestSample.h"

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

// Named: the limit tests are compiled in one unit.
namespace zynclaims {

using lumora::tiff::Tag;
using lumora::tiff::TagNumber;

// Hostile values of a 32-bit count or size; kFileSizePlusOne stands for the
// file's size + 1.
constexpr uint32_t kFileSizePlusOne = 0;
const uint32_t kHostileCounts[] = {1, 0x7FFFFFFFu, 0xFFFFFFF0u, 0x3FFFFFF0u, kFileSizePlusOne};
// Sizes: the same, and a height that a small picture's directory claims
// without any of the others' overflows (4,000,000 rows).
constexpr uint32_t kFourMillion = 4000000;
const uint32_t kHostileSizes[] = {1, 0x7FFFFFFFu, 0xFFFFFFF0u, 0x3FFFFFF0u, kFileSizePlusOne, kFourMillion};

std::string HostileName(uint32_t value) {
    switch (value) {
    case kFileSizePlusOne: return "FileSizePlusOne";
    case 1: return "One";
    case 0x7FFFFFFFu: return "Int32Max";
    case 0xFFFFFFF0u: return "NearFourGiB";
    case kFourMillion: return "FourMillion";
    case 0xFFFFu: return "Max16Bits";
    default: return "NearOneGiB";
    }
}

enum class Kind { Family1, Family2, Family3, Version3, Mono, CameraJpeg, RgbTiff, Oldest };

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Family1: return "Family1";
    case Kind::Family2: return "Family2";
    case Kind::Family3: return "Family3";
    case Kind::Version3: return "Version3";
    case Kind::Mono: return "Mono";
    case Kind::CameraJpeg: return "CameraJpeg";
    case Kind::RgbTiff: return "RgbTiff";
    default: return "Oldest";
    }
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// A small file of the kind with the camera-settings data (tag 1009).
std::string WriteKind(const lumora::test::TempFolder& folder, const std::string& name, Kind kind) {
    if (kind == Kind::Oldest) {
        ZyrOldestOptions o;
        o.sensorWidth = 640, o.sensorHeight = 480;
        WriteBytes(folder.file(name), ZyrOldestSample::Make(o));
        return folder.file(name);
    }
    if (kind == Kind::CameraJpeg || kind == Kind::RgbTiff) {
        ZyrCameraFileOptions o;
        o.rgbTiff = kind == Kind::RgbTiff;
        // RGB TIFF files are wider than 512 pixels.
        if (o.rgbTiff) o.width = 520;
        o.settingsData = true;
        o.tagWord = 1;
        WriteBytes(folder.file(name), ZyrCameraFile::Make(o));
        return folder.file(name);
    }
    const Fixture fixture = kind == Kind::Family3 ? Fixture::Family3
                            : kind == Kind::Mono  ? Fixture::Mono
                                                  : Fixture::Family1;
    ZyrSampleOptions o = FixtureOptions(fixture, 64, 48);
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
    EXPECT_EXIT(RunCapped(warmUp, [&] { return ReadSettingsUnderCap(paths); }), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Claims, ZynClaimedSettingsDeathTest, testing::ValuesIn(SettingsClaims()),
                         [](const testing::TestParamInfo<SettingsClaim>& info) {
                             return std::string(KindName(info.param.kind)) + HostileName(info.param.count);
                         });

// The stored picture's size ---------------------------------------------------------------

// The largest side of a raw file's stored picture: a sensor's.
constexpr int64_t kMostRawSide = 4096;

struct SizeClaim {
    Kind kind;
    uint16_t tag; // ImageWidth or ImageLength
    uint32_t value;
};

const char* SideName(uint16_t tag) { return tag == TagNumber(Tag::ImageWidth) ? "Width" : "Height"; }

void PrintTo(const SizeClaim& c, std::ostream* out) {
    *out << KindName(c.kind) << SideName(c.tag) << HostileName(c.value);
}

std::vector<SizeClaim> SizeClaims() {
    std::vector<SizeClaim> claims;
    for (Kind kind : {Kind::Family1, Kind::Family3, Kind::Mono, Kind::CameraJpeg, Kind::RgbTiff})
        for (uint16_t tag : {TagNumber(Tag::ImageWidth), TagNumber(Tag::ImageLength)})
            for (uint32_t value : kHostileSizes) claims.push_back({kind, tag, value});
    return claims;
}

// The directory whose size is the record's stored picture (the thumbnail
// rectangle): IFD0 of a raw file, the thumbnail directory of the others.
Directory StoredPictureDirectory(Kind kind) {
    return kind == Kind::CameraJpeg || kind == Kind::RgbTiff ? Directory::AfterMain : Directory::Main;
}

enum SizeFailure {
    kInterfaceStored = 20, // the record's stored picture is beyond what the file holds
    kKindRectangle,        // the kind's thumbnail rectangle is
    kKindThumbnail,        // the thumbnail failed for want of memory
    kKindHistogram,        // a histogram did
};

// Whether a stored picture of that size is one the file can back: a raw
// file's is no larger than a sensor; a camera JPEG or RGB file's is its
// thumbnail, whose pixels lie in the file.
bool Backed(Kind kind, int64_t width, int64_t height, uint64_t fileSize) {
    if (width < 1 || height < 1) return false;
    if (kind == Kind::CameraJpeg || kind == Kind::RgbTiff) return uint64_t(width * height * 3) <= fileSize;
    return width <= kMostRawSide && height <= kMostRawSide;
}

// In the capped child: the interface's record and the raw kind's rectangle
// name a stored picture the file backs (or the file is refused), and the kind's
// thumbnail and both histograms, all sized by that rectangle, fail for no
// want of memory.
int ReadStoredPictureUnderCap(Kind kind, const std::string& path) {
    const uint64_t size = ReadAll(path).size();
    {
        ImageInfoRecord info;
        std::memset(&info, 0, sizeof info);
        if (VqOpenImageFile(path.c_str(), &info) == 0) {
            const ImageGeometry g = info.geometry;
            const bool backed = Backed(kind, g.fullWidth, g.fullHeight, size);
            if (backed) {
                std::vector<uint8_t> thumbnail(size_t(std::max(g.fullBytes, 0)) + 64);
                (void)VqGetThumbnail(&info, thumbnail.data());
            }
            VqCloseImage(&info);
            if (!backed) return kInterfaceStored;
        }
    }
    ImageRef image;
    int opened = 0;
    if (CodeOf([&] { opened = ImageWerks().OpenImage(FilePathSpec(path), image); }) != 0 || opened != 0 || !image)
        return 0;
    const NbRect rect = image->GetNativeThumbnailRect();
    // Another kind that takes the file (the finished JPEG kind takes a camera
    // JPEG file the raw kind refuses) sizes its rectangle by its own rules.
    if (Zyn(image) && !Backed(kind, rect.Width(), rect.Height(), size)) return kKindRectangle;
    const ImageProcessParam params = *image->GetProcessParams();
    if (CodeOf([&] { (void)ThumbnailThroughCore(image, params, 8); }) == NbErrAllocFailed) return kKindThumbnail;
    ImageRendering rendering(image, params);
    YlmRefPtr<Histogram> histogram(new Histogram);
    if (CodeOf([&] { histogram->Compute(&rendering); }) == NbErrAllocFailed ||
        CodeOf([&] { histogram->ComputeForLevels(&rendering); }) == NbErrAllocFailed)
        return kKindHistogram;
    return 0;
}

class ZynClaimedStoredPictureDeathTest : public testing::TestWithParam<SizeClaim> {};

// A stored picture's width or height (the record's thumbnail size) that the
// file cannot back is refused before anything is sized by it: the thumbnail
// and the histograms of what opens cost no more than the file.
TEST_P(ZynClaimedStoredPictureDeathTest, NothingIsSizedByASizeTheFileCannotBack) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer's own memory needs the address space";
    const SizeClaim& c = GetParam();
    lumora::test::TempFolder files;
    const std::string warmUp = WriteKind(files, "CLEAN.ZYR", c.kind);
    const std::string path = WriteKind(files, "CLAIM.ZYR", c.kind);
    ASSERT_TRUE(
        PatchEntryInFile(path, StoredPictureDirectory(c.kind), c.tag, EntryField::Value, Hostile(c.value, path)));
    EXPECT_EXIT(RunCapped(warmUp, [&] { return ReadStoredPictureUnderCap(c.kind, path); }), testing::ExitedWithCode(0),
                "");
}

INSTANTIATE_TEST_SUITE_P(Claims, ZynClaimedStoredPictureDeathTest, testing::ValuesIn(SizeClaims()),
                         [](const testing::TestParamInfo<SizeClaim>& info) {
                             return std::string(KindName(info.param.kind)) + SideName(info.param.tag) +
                                    HostileName(info.param.value);
                         });

// The picture's data and the cache it is read into -----------------------------------------

// Which field a claim rewrites: the picture's first strip (its offset or its
// byte count), or its size (one side, or both at once).
enum class DataField { StripOffset, StripBytes, Width, Height, Sides };

const char* DataFieldName(DataField field) {
    switch (field) {
    case DataField::StripOffset: return "StripOffset";
    case DataField::StripBytes: return "StripBytes";
    case DataField::Width: return "Width";
    case DataField::Height: return "Height";
    default: return "Sides";
    }
}

struct DataClaim {
    Kind kind;
    DataField field;
    uint32_t value;
};

void PrintTo(const DataClaim& c, std::ostream* out) {
    *out << KindName(c.kind) << DataFieldName(c.field) << HostileName(c.value);
}

// The directory of the picture read into the cache: the sensor data of a raw
// file, IFD0 of a camera JPEG or RGB file.
Directory PictureDirectory(Kind kind) {
    return kind == Kind::CameraJpeg || kind == Kind::RgbTiff ? Directory::Main : Directory::Sensor;
}

constexpr uint32_t kSideMax16 = 0xFFFF;

std::vector<DataClaim> DataClaims() {
    std::vector<DataClaim> claims;
    for (Kind kind : {Kind::Family1, Kind::Mono, Kind::CameraJpeg, Kind::RgbTiff, Kind::Oldest}) {
        for (uint32_t value : {0x7FFFFFFFu, 0xFFFFFFF0u, 0x3FFFFFF0u, kFileSizePlusOne}) {
            claims.push_back({kind, DataField::StripOffset, value});
            claims.push_back({kind, DataField::StripBytes, value});
        }
        for (uint32_t value : kHostileSizes) {
            claims.push_back({kind, DataField::Width, value});
            claims.push_back({kind, DataField::Height, value});
        }
        claims.push_back({kind, DataField::Sides, kSideMax16});
    }
    return claims;
}

bool Claim(const std::string& path, const DataClaim& c) {
    const Directory d = PictureDirectory(c.kind);
    const uint32_t value = Hostile(c.value, path);
    const uint16_t width = TagNumber(Tag::ImageWidth), height = TagNumber(Tag::ImageLength);
    switch (c.field) {
    case DataField::StripOffset:
        return PatchEntryInFile(path, d, TagNumber(Tag::StripOffsets), EntryField::Value, value);
    case DataField::StripBytes:
        return PatchEntryInFile(path, d, TagNumber(Tag::StripByteCounts), EntryField::Value, value);
    case DataField::Width: return PatchEntryInFile(path, d, width, EntryField::Value, value);
    case DataField::Height: return PatchEntryInFile(path, d, height, EntryField::Value, value);
    default:
        return PatchEntryInFile(path, d, width, EntryField::Value, value) &&
               PatchEntryInFile(path, d, height, EntryField::Value, value);
    }
}

enum DataFailure {
    kInterfaceCache = 30, // the interface's cache could not be had
    kInterfaceRender,     // nor a strip's memory
    kKindCache,           // the kind's cache could not be had
};

bool OutOfMemory(uint32_t status) { return status == VQ_ERR_NO_MEMORY || status == VQ_ERR_PROCESS_NO_MEMORY; }

// In the capped child: the interface loads its cache and renders a corner,
// and the raw kind loads and decodes its cache, none of them short of memory:
// a claim the file cannot back is refused at the open, before anything is
// sized by it, or a read fails before any allocation.
int ReadPictureUnderCap(const std::string& path) {
    {
        ImageInfoRecord info;
        std::memset(&info, 0, sizeof info);
        if (VqOpenImageFile(path.c_str(), &info) == 0) {
            int32_t done = 0;
            const uint32_t loaded = VqLoadCache(&info, nullptr, 0, &done);
            const SdkRect corner{0, 0, 16, 16};
            std::vector<uint8_t> pixels(size_t(16) * 16 * 8);
            ImageBufferRecord buffer{pixels.data(), uint32_t(pixels.size()), 0, nullptr};
            const uint32_t rendered = VqSetOutputWindow(&info, &corner) == 0 ? VqGetImage(&info, &buffer, nullptr) : 0;
            VqCloseImage(&info);
            if (OutOfMemory(loaded)) return kInterfaceCache;
            if (OutOfMemory(rendered)) return kInterfaceRender;
        }
    }
    ImageRef image;
    int opened = 0;
    if (CodeOf([&] { opened = ImageWerks().OpenImage(FilePathSpec(path), image); }) != 0 || opened != 0 || !image ||
        !Zyn(image))
        return 0;
    if (CodeOf([&] { Zyn(image)->LoadAndDecompressCache(nullptr); }) == NbErrAllocFailed) return kKindCache;
    return 0;
}

class ZynClaimedPictureDeathTest : public testing::TestWithParam<DataClaim> {};

// The raw data cache holds the file from its start through the picture's
// data, and room for the picture: a strip beyond the file, or a size the
// file's data cannot back, is refused before the cache is sized by it.
TEST_P(ZynClaimedPictureDeathTest, TheCacheIsSizedByWhatTheFileHolds) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer's own memory needs the address space";
    const DataClaim& c = GetParam();
    lumora::test::TempFolder files;
    const std::string warmUp = WriteKind(files, "CLEAN.ZYR", c.kind);
    const std::string path = WriteKind(files, "CLAIM.ZYR", c.kind);
    ASSERT_TRUE(Claim(path, c));
    EXPECT_EXIT(RunCapped(warmUp, [&] { return ReadPictureUnderCap(path); }), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Claims, ZynClaimedPictureDeathTest, testing::ValuesIn(DataClaims()),
                         [](const testing::TestParamInfo<DataClaim>& info) {
                             return std::string(KindName(info.param.kind)) + DataFieldName(info.param.field) +
                                    HostileName(info.param.value);
                         });

// An RGB file's picture within the sensor's sides whose plain samples the
// strip cannot hold: the interface would size its cache by it.
TEST(ZynClaimedPicture, APictureItsDataCannotHoldIsRefusedAtTheOpen) {
    factorytest::KindsScope scope;
    lumora::test::TempFolder files;
    const std::string clean = WriteKind(files, "CLEAN.ZYR", Kind::RgbTiff);
    const std::string path = WriteKind(files, "SIDES.ZYR", Kind::RgbTiff);
    for (uint16_t tag : {TagNumber(Tag::ImageWidth), TagNumber(Tag::ImageLength)})
        ASSERT_TRUE(PatchEntryInFile(path, Directory::Main, tag, EntryField::Value, uint32_t(kMostRawSide)));
    for (const auto& [file, status] : {std::pair{clean, 0u}, std::pair{path, uint32_t(VQ_ERR_BAD_FILE)}}) {
        ImageInfoRecord info;
        std::memset(&info, 0, sizeof info);
        const uint32_t opened = VqOpenImageFile(file.c_str(), &info);
        if (opened == 0) VqCloseImage(&info);
        EXPECT_EQ(opened, status) << file;
    }
}

} // namespace zynclaims
