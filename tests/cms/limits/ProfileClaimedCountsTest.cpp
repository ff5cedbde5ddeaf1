// Profiles whose tags claim more than they hold: a text of millions of
// records, tables of a 255-point grid in a few dozen bytes. The colour
// library allocates what such a tag claims as soon as it reads it, for the
// name or for a transform, so these run in a child process with every
// allocation above a few megabytes a failure. The profile is refused when it
// loads; the same tables with the bytes they claim load and transform.
#include "AllocationLimit.h"
#include "ORVEXCMS.h"
#include "Sanitized.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kLargestAllocation = 8u << 20;
// What the child answers.
constexpr int kRefused = 0, kLoaded = 1, kOtherStatus = 2, kNoTransform = 3;

void Be16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void Be32(Bytes& b, uint32_t v) {
    Be16(b, v >> 16);
    Be16(b, v);
}
void Sig(Bytes& b, const char (&s)[5]) { b.insert(b.end(), s, s + 4); }
void Pad4(Bytes& b) { b.resize((b.size() + 3) & ~size_t(3)); }
// The type signature and the reserved word.
Bytes Type(const char (&s)[5]) {
    Bytes b;
    Sig(b, s);
    Be32(b, 0);
    return b;
}

struct Tag {
    const char* signature;
    Bytes bytes;
};

// A version 4 input profile from RGB to Lab with the given tags.
Bytes Profile(const std::vector<Tag>& tags) {
    Bytes b(128, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    auto putSig = [&](size_t at, const char* s) { std::copy(s, s + 4, b.begin() + ptrdiff_t(at)); };
    put(8, 0x04300000);
    putSig(12, "scnr");
    putSig(16, "RGB ");
    putSig(20, "Lab ");
    putSig(36, "acsp");
    put(68, 0x0000F6D6);
    put(72, 0x00010000);
    put(76, 0x0000D32D);
    Be32(b, uint32_t(tags.size()));
    const size_t directory = b.size();
    b.resize(directory + 12 * tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
        Pad4(b);
        putSig(directory + 12 * i, tags[i].signature);
        put(directory + 12 * i + 4, uint32_t(b.size()));
        put(directory + 12 * i + 8, uint32_t(tags[i].bytes.size()));
        b.insert(b.end(), tags[i].bytes.begin(), tags[i].bytes.end());
    }
    Pad4(b);
    put(0, uint32_t(b.size()));
    return b;
}

Bytes WhitePoint() {
    Bytes b = Type("XYZ ");
    for (uint32_t v : {0x0000F6D6u, 0x00010000u, 0x0000D32Du}) Be32(b, v);
    return b;
}

// A text of `records` records of which only the first is there.
Bytes Description(uint32_t records) {
    Bytes b = Type("mluc");
    Be32(b, records);
    Be32(b, 12);
    Sig(b, "enUS");
    Be32(b, 4);
    Be32(b, 28);
    Be32(b, 0x00410042); // "AB"
    return b;
}

Bytes Identity(Bytes b, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        Bytes c = Type("para");
        Be32(c, 0); // function 0, reserved
        Be32(c, 0x00010000);
        b.insert(b.end(), c.begin(), c.end());
    }
    return b;
}

uint64_t GridEntries(uint8_t grid) { return uint64_t(grid) * grid * grid * 3; }

// An 8- or 16-bit table of three channels: its input curves, then its grid
// and output curves only when `whole`.
Bytes Lut(bool sixteen, uint8_t grid, bool whole) {
    Bytes b = Type(sixteen ? "mft2" : "mft1");
    b.insert(b.end(), {3, 3, grid, 0});
    for (int i = 0; i < 9; ++i) Be32(b, i % 4 == 0 ? 0x00010000 : 0);
    const uint32_t curveEntries = sixteen ? 2 : 256;
    if (sixteen) {
        Be16(b, curveEntries);
        Be16(b, curveEntries);
    }
    const uint64_t sampleBytes = sixteen ? 2 : 1;
    b.resize(b.size() + curveEntries * 3 * sampleBytes, 0x80);
    if (whole) b.resize(b.size() + (curveEntries * 3 + GridEntries(grid)) * sampleBytes, 0x80);
    return b;
}

// Device to Lab through A curves, a grid of `precision` bytes and B curves.
Bytes LutAToB(uint8_t grid, bool whole) {
    Bytes b = Type("mAB ");
    b.insert(b.end(), {3, 3, 0, 0});
    const uint32_t bCurves = 32, clut = bCurves + 3 * 16;
    Be32(b, bCurves);
    Be32(b, 0);
    Be32(b, 0);
    Be32(b, clut);
    const size_t aOffsetAt = b.size();
    Be32(b, 0);
    b = Identity(b, 3);
    b.insert(b.end(), {grid, grid, grid, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0});
    if (whole) b.resize(b.size() + GridEntries(grid) * 2, 0x80);
    Pad4(b);
    const uint32_t aCurves = uint32_t(b.size());
    for (int i = 0; i < 4; ++i) b[aOffsetAt + size_t(i)] = uint8_t(aCurves >> (24 - 8 * i));
    return Identity(b, 3);
}

// The float side: one grid element of three channels.
Bytes FloatGrid(uint8_t grid, bool whole) {
    Bytes e = Type("clut");
    Be16(e, 3);
    Be16(e, 3);
    e.insert(e.end(), {grid, grid, grid, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    if (whole) e.resize(e.size() + GridEntries(grid) * 4, 0);
    Bytes b = Type("mpet");
    Be16(b, 3);
    Be16(b, 3);
    Be32(b, 1);
    Be32(b, 24);
    Be32(b, uint32_t(e.size()));
    b.insert(b.end(), e.begin(), e.end());
    return b;
}

// Loads the profile, reads its name and makes a transform of it, in a
// child whose allocations are limited. Answers what the child found.
int LoadInLimitedChild(const Bytes& profile) {
    const pid_t child = fork();
    if (child == 0) {
        sweep::LimitAllocations(kLargestAllocation);
        SpInstance instance = 0;
        SpInitialize(&instance, nullptr, nullptr);
        SpProfile p = 0;
        const SpStatus status = SpProfileLoadFromBuffer(instance, profile.data(), uint32_t(profile.size()), &p);
        if (status == SpStatNotAProfile) _exit(kRefused);
        if (status != SpStatSuccess) _exit(kOtherStatus);
        SpTagValue name;
        if (SpTagGetById(p, 0x64657363u /* desc */, &name) == SpStatSuccess) SpTagFree(&name);
        SpXform x = 0;
        const bool transformed = SpXformGet(p, 0, SpXformFromDevice, &x) == SpStatSuccess;
        if (transformed) SpXformFree(&x);
        SpProfileFree(&p);
        _exit(transformed ? kLoaded : kNoTransform);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

} // namespace

TEST(ProfileClaimedCounts, TagsThatClaimMoreThanTheyHoldAreRefusedBeforeTheyCostMemory) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator stands where the limit would";
    const struct {
        const char* what;
        const char* tag;
        std::function<Bytes(bool hostile)> bytes;
    } cases[] = {
        {"a text of 33 million records", "desc", [](bool hostile) { return Description(hostile ? 0x02000000u : 1u); }},
        {"an 8-bit table", "A2B0", [](bool hostile) { return Lut(false, hostile ? 255 : 3, !hostile); }},
        {"a 16-bit table", "A2B0", [](bool hostile) { return Lut(true, hostile ? 255 : 3, !hostile); }},
        {"a device-to-connection table", "A2B0", [](bool hostile) { return LutAToB(hostile ? 255 : 3, !hostile); }},
        {"a float grid element", "D2B0", [](bool hostile) { return FloatGrid(hostile ? 255 : 3, !hostile); }},
    };
    for (const auto& c : cases) {
        const auto make = [&](bool hostile) {
            std::vector<Tag> tags{{"wtpt", WhitePoint()}, {c.tag, c.bytes(hostile)}};
            if (std::string(c.tag) != "desc") tags.push_back({"desc", Description(1)});
            if (std::string(c.tag) != "A2B0") tags.push_back({"A2B0", Lut(true, 3, true)});
            return Profile(tags);
        };
        EXPECT_EQ(LoadInLimitedChild(make(true)), kRefused) << c.what << ", claiming more than it holds";
        EXPECT_EQ(LoadInLimitedChild(make(false)), kLoaded) << c.what << ", holding what it claims";
    }
}

TEST(ProfileClaimedCounts, TheDescriptionFoundByTheFuzzerIsRefused) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator stands where the limit would";
    const Bytes found = ReadFile(LUMORA_FUZZ_SEEDS "/ProfileLoadFuzzer/DescriptionOf33MillionRecords.icc");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(LoadInLimitedChild(found), kRefused);
}
