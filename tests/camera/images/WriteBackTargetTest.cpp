// Write-backs through a field that a file aims at its own structures: the
// TIFF header, the field's own directory entry, a directory, or bytes far
// past the file. Each save is refused before its first byte, the file stays
// byte for byte as it was and opens again; the same saves into the file as
// written still go through.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ByteView.h"
#include "RawImageFixture.h"
#include "TestFiles.h"
#include "ZyrOldestSample.h"

namespace writebacktarget {

using lumora::ByteOrder;
using lumora::test::ReadFileBytes;

constexpr uint16_t kDescription = 270, kIptc = 33723, kStoredSettings = 1021, kXResolution = 282;

struct Entry {
    size_t position = 0;
    uint32_t count = 0, word = 0;
};

// The entry of a tag in the directory at `ifd`.
std::optional<Entry> FindEntry(const std::vector<uint8_t>& file, ByteOrder order, uint32_t ifd, uint16_t tag) {
    const lumora::ByteView view(file.data(), file.size());
    uint16_t count = 0;
    if (!view.u16(ifd, order, count)) return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = ifd + 2 + 12 * size_t(i);
        uint16_t t = 0;
        Entry e{at};
        if (view.u16(at, order, t) && t == tag && view.u32(at + 4, order, e.count) && view.u32(at + 8, order, e.word))
            return e;
    }
    return std::nullopt;
}

// Where a hostile file aims a field's value offset.
struct Aim {
    const char* what;
    std::function<uint32_t(const Entry& own, uint32_t ifd0, uint32_t otherIfd)> offset;
};

const Aim kAims[] = {
    {"the TIFF header", [](const Entry&, uint32_t, uint32_t) { return 0u; }},
    {"its own entry", [](const Entry& own, uint32_t, uint32_t) { return uint32_t(own.position); }},
    {"IFD0's count and entries", [](const Entry&, uint32_t ifd0, uint32_t) { return ifd0; }},
    {"another directory", [](const Entry&, uint32_t, uint32_t other) { return other; }},
};

class WriteBackTargetTest : public rawimagetest::RawImageTest {
protected:
    std::string Path() const { return (dir_.path() / ("raw" + std::to_string(files_) + ".zyr")).string(); }

    void ExpectOpens() {
        Close();
        ImageInfoRecord again{};
        ASSERT_EQ(VqOpenImageFile(Path().c_str(), &again), 0u);
        VqCloseImage(&again);
    }

    // Opens the file, runs the save, and checks that it was refused with the
    // file unchanged and still open to the interface.
    void ExpectRefused(const std::vector<uint8_t>& bytes, uint32_t (WriteBackTargetTest::*save)()) {
        ASSERT_EQ(OpenBytes(bytes), 0u);
        const std::vector<uint8_t> before = Prepare(save);
        EXPECT_NE((this->*save)(), 0u);
        EXPECT_TRUE(ReadFileBytes(Path()) == before) << "the refused save changed the file";
        ExpectOpens();
    }

    // An IPTC entry of offset 0 has no block: a new one goes to the end of
    // the file, and the header stays as it was.
    void ExpectIptcAppended(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(OpenBytes(bytes), 0u);
        EXPECT_EQ(SaveIptc(), 0u);
        const std::vector<uint8_t> after = ReadFileBytes(Path());
        ASSERT_GT(after.size(), bytes.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 8, after.begin()));
        ExpectOpens();
    }

    // The file as the save finds it: a new print resolution is written with
    // the settings record, which is saved first on its own.
    std::vector<uint8_t> Prepare(uint32_t (WriteBackTargetTest::*save)()) {
        if (save == &WriteBackTargetTest::SaveResolution) {
            EXPECT_EQ(VqSaveProcessParameters(&info_), 0u);
        }
        return ReadFileBytes(Path());
    }

public:
    // The saves, each one road of a client of the interface.
    // A new text of the field's length, as the program writes it.
    uint32_t SaveDescription() {
        const std::string text(std::max<uint32_t>(info_.descriptionLength, 1), 'x');
        return VqSetImageDescription(&info_, uint32_t(text.size()), text.c_str());
    }
    uint32_t SaveSettings() {
        // A quarter turn is a change the record stores.
        EXPECT_EQ(VqSetRotateType(&info_, 90.0f), 0u);
        return VqSaveProcessParameters(&info_);
    }
    uint32_t SaveIptc() {
        const std::vector<uint8_t> block = {0x1C, 2, 120, 0, 3, 'n', 'e', 'w'};
        VqIptcRecord r{uint32_t(block.size()), block.data(), 0};
        return VqSetExtension(&info_, VQ_EXT_IPTC, &r, 0, 0, 0, 0);
    }
    uint32_t SaveResolution() {
        EXPECT_EQ(VqSetExtension(&info_, VQ_EXT_RESOLUTION, reinterpret_cast<void*>(uintptr_t(240)), 1, 0, 0, 0), 0u);
        return VqSaveProcessParameters(&info_);
    }
};

// A family-1 raw file: the description, the settings record, the IPTC block
// and the print resolution, each aimed at every structure in turn.
TEST_F(WriteBackTargetTest, RawFileFieldAimedAtItsOwnStructuresIsRefused) {
    struct Field {
        const char* what;
        uint16_t tag;
        // The directory holding the entry, and one the field is not in.
        std::function<ZyrWriter::IfdId(const ZyrSample::Ifds&)> home, other;
        uint32_t (WriteBackTargetTest::*save)();
    } fields[] = {
        {"description", kDescription, [](const ZyrSample::Ifds& d) { return d.main; },
         [](const ZyrSample::Ifds& d) { return d.privateIfd; }, &WriteBackTargetTest::SaveDescription},
        {"settings record", kStoredSettings, [](const ZyrSample::Ifds& d) { return d.privateIfd; },
         [](const ZyrSample::Ifds& d) { return d.raw; }, &WriteBackTargetTest::SaveSettings},
        {"IPTC block", kIptc, [](const ZyrSample::Ifds& d) { return d.main; },
         [](const ZyrSample::Ifds& d) { return d.privateIfd; }, &WriteBackTargetTest::SaveIptc},
        {"X resolution", kXResolution, [](const ZyrSample::Ifds& d) { return d.raw; },
         [](const ZyrSample::Ifds& d) { return d.privateIfd; }, &WriteBackTargetTest::SaveResolution},
    };
    for (const ByteOrder order : {ByteOrder::Big, ByteOrder::Little}) {
        for (const Field& f : fields) {
            ZyrSampleOptions o = Options();
            o.order = order;
            o.iptc = true;
            ZyrSample::Ifds ifds;
            const std::vector<uint8_t> clean = Build(o, [&](ZyrWriter&, const ZyrSample::Ifds& d) { ifds = d; });
            const uint32_t home = layout_.ifdOffsets[size_t(f.home(ifds))];
            const uint32_t ifd0 = layout_.ifdOffsets[size_t(ifds.main)];
            const uint32_t other = layout_.ifdOffsets[size_t(f.other(ifds))];
            const std::optional<Entry> own = FindEntry(clean, order, home, f.tag);
            ASSERT_TRUE(own) << f.what;
            {
                SCOPED_TRACE(std::string(f.what) + " as written");
                ASSERT_EQ(OpenBytes(clean), 0u);
                const std::vector<uint8_t> before = Prepare(f.save);
                EXPECT_EQ((this->*f.save)(), 0u);
                EXPECT_FALSE(ReadFileBytes(Path()) == before);
            }
            for (const Aim& aim : kAims) {
                SCOPED_TRACE(std::string(f.what) + " aimed at " + aim.what +
                             (order == ByteOrder::Big ? ", big-endian" : ", little-endian"));
                std::vector<uint8_t> bytes = clean;
                const uint32_t offset = aim.offset(*own, ifd0, other);
                lumora::PutU32(bytes.data() + own->position + 8, order, offset);
                if (f.tag == kIptc && offset == 0) {
                    ExpectIptcAppended(bytes);
                } else {
                    ExpectRefused(bytes, f.save);
                }
            }
        }
        // A description whose count claims the whole 32-bit range: its field
        // runs over everything after it.
        SCOPED_TRACE("description of count 0xFFFFFFFF");
        ZyrSampleOptions o = Options();
        o.order = order;
        ZyrSample::Ifds ifds;
        std::vector<uint8_t> bytes = Build(o, [&](ZyrWriter&, const ZyrSample::Ifds& d) { ifds = d; });
        const std::optional<Entry> own = FindEntry(bytes, order, layout_.ifdOffsets[size_t(ifds.main)], kDescription);
        ASSERT_TRUE(own);
        lumora::PutU32(bytes.data() + own->position + 4, order, 0xFFFFFFFFu);
        ExpectRefused(bytes, &WriteBackTargetTest::SaveDescription);
    }
}

// The oldest models patch their head: the description, the stored block that
// tag 1021 points at and the IPTC block, each aimed at the header, at its own
// entry and at IFD0.
TEST_F(WriteBackTargetTest, OldestModelFieldAimedAtItsOwnStructuresIsRefused) {
    struct Field {
        const char* what;
        uint16_t tag;
        uint32_t (WriteBackTargetTest::*save)();
    } fields[] = {
        {"description", kDescription, &WriteBackTargetTest::SaveDescription},
        {"stored block", kStoredSettings, &WriteBackTargetTest::SaveSettings},
        {"IPTC block", kIptc, &WriteBackTargetTest::SaveIptc},
    };
    const uint32_t ifd0 = ZyrOldestSample::kFirstIfdOffset;
    for (const Field& f : fields) {
        ZyrOldestOptions o;
        o.block = ZyrOldestOptions::Block::Tag1021;
        o.iptc = true;
        const std::vector<uint8_t> clean = ZyrOldestSample::Make(o);
        const std::optional<Entry> own = FindEntry(clean, ByteOrder::Little, ifd0, f.tag);
        ASSERT_TRUE(own) << f.what;
        {
            SCOPED_TRACE(std::string(f.what) + " as written");
            ASSERT_EQ(OpenBytes(clean), 0u);
            EXPECT_EQ((this->*f.save)(), 0u);
            EXPECT_FALSE(ReadFileBytes(Path()) == clean);
        }
        for (const Aim& aim : {kAims[0], kAims[1], kAims[2]}) {
            SCOPED_TRACE(std::string(f.what) + " aimed at " + aim.what);
            std::vector<uint8_t> bytes = clean;
            const uint32_t offset = aim.offset(*own, ifd0, 0);
            lumora::PutU32(bytes.data() + own->position + 8, ByteOrder::Little, offset);
            if (f.tag == kIptc && offset == 0) {
                ExpectIptcAppended(bytes);
            } else {
                ExpectRefused(bytes, f.save);
            }
        }
    }
}

} // namespace writebacktarget
