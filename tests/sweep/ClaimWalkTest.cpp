// The walk finds the fields where the writers put them: the writers report
// their own layout, which the walk does not read.
#include "ClaimWalk.h"

#include "TiffType.h"

#include "JpegFixture.h"
#include "ZproWriter.h"
#include "ZyrCameraFile.h"
#include "ZyrOldestSample.h"
#include "ZyrSample.h"
#include "ZyrWriter.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace sweep;
using lumora::ByteView;

// Checks the claim walk against files built by writers that know their own layout or
// specification, so each expected position or value comes from a source other than the walk. A
// test typically builds a file in memory or in a temporary folder, runs WalkClaims or WalkPairs
// over its bytes, looks a field or pair up by name and reads it back with ValueOf. Later tests
// change fields through WithValue and WithValues and count the differing bytes, or check the
// values offered for a change. The lookups return null when nothing matches, and otherwise point
// into the vector passed in, which must therefore outlive the result.
const ClaimField* Named(const std::vector<ClaimField>& fields, const std::string& name) {
    const auto it = std::find_if(fields.begin(), fields.end(), [&](const ClaimField& f) { return f.name == name; });
    return it == fields.end() ? nullptr : &*it;
}

ByteView View(const std::vector<uint8_t>& bytes) { return ByteView(bytes.data(), bytes.size()); }

// Runs once for each byte order, with the same options otherwise, so a walk that assumed one order
// would fail in the other pass. An ASSERT that fails leaves the whole test, the second order
// included, while an EXPECT lets the remaining checks go on.
TEST(ClaimWalkTest, FindsTheDirectoriesStripsAndBlocksOfARawFile) {
    for (const lumora::ByteOrder order : {lumora::ByteOrder::Big, lumora::ByteOrder::Little}) {
        ZyrSampleOptions o;
        o.order = order;
        o.settingsData = true;
        o.iptc = true;
        // The same number returns as the tag in the names looked up below, "IFD0/33424[0]/3601 set
        // count" among them.
        o.colourCurves = 3601;
        ZyrWriter writer(order);
        const ZyrSample::Ifds ifds = ZyrSample::Fill(writer, o);
        // Build fills this in as it places the directories and strips. It is the independent
        // answer that the walk's positions are held against.
        ZyrWriter::Layout layout;
        const std::vector<uint8_t> file = writer.Build(&layout);
        const std::vector<ClaimField> fields = WalkClaims(View(file));

        // Each directory's entry count where the writer put the directory.
        const struct {
            const char* name;
            ZyrWriter::IfdId ifd;
        } directories[] = {{"IFD0 entry count", ifds.main},
                           {"IFD0/330[0] entry count", ifds.thumbnail},
                           {"IFD0/330[1] entry count", ifds.raw},
                           {"IFD0/33424[0] entry count", ifds.privateIfd}};
        for (const auto& d : directories) {
            const ClaimField* f = Named(fields, d.name);
            ASSERT_NE(f, nullptr) << d.name;
            // A TIFF directory begins with its two-byte entry count, so the count's position is
            // the directory's own offset.
            EXPECT_EQ(f->at, layout.ifdOffsets[size_t(d.ifd)]) << d.name;
            EXPECT_EQ(f->width, 2);
            EXPECT_EQ(f->order, order);
        }
        // The strips' offsets hold what the writer placed.
        const ClaimField* sensor = Named(fields, "IFD0/330[1]/273 value 0");
        ASSERT_NE(sensor, nullptr);
        // Here the value stored in the field is compared, not the field's position: tag 273 holds
        // strip offsets, so value 0 must equal the place where the writer put the first strip.
        EXPECT_EQ(ValueOf(View(file), *sensor), layout.strips[size_t(ifds.raw)][0]);
        const ClaimField* header = Named(fields, "IFD0/330[0]/273 value 0");
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(ValueOf(View(file), *header), layout.strips[size_t(ifds.thumbnail)][0]);
        // The counts the reports name, and those inside the blocks.
        for (const char* name : {"IFD0/257 value 0", "IFD0/33424[0]/1009 count", "IFD0/33424[0]/1009 offset",
                                 "IFD0 next directory", "IFD0/33723 dataset 0 (2:120) length",
                                 "IFD0/33424[0]/3601 set count", "IFD0/33424[0]/3601 set 1 knot count 2"})
            EXPECT_NE(Named(fields, name), nullptr) << name;
        EXPECT_EQ(ValueOf(View(file), *Named(fields, "IFD0/33424[0]/3601 set count")), 2u);
        EXPECT_EQ(ValueOf(View(file), *Named(fields, "IFD0/33424[0]/1009 count")), 12u);
        // Each position once.
        std::set<uint64_t> positions;
        // The insert reports false for a position already in the set, so two fields starting at
        // the same byte fail here, with the name of the later one.
        for (const ClaimField& f : fields) EXPECT_TRUE(positions.insert(f.at).second) << f.name;
    }
}

// Covers TIFF inside JPEG and JPEG inside TIFF: the first file is a raw structure wrapped in APP1
// whose sensor data is itself a lossless JPEG stream, the second a camera JPEG with a Photoshop
// block as well.
TEST(ClaimWalkTest, FindsTheSegmentsOfJpegStreamsAndTheStructuresInside) {
    // A lossless sensor: the frame's size and its table counts.
    ZyrSampleOptions o;
    o.ljpegSensor = true;
    o.jpeg = true;
    const std::vector<uint8_t> wrapped = ZyrSample::Make(o);
    const std::vector<ClaimField> fields = WalkClaims(View(wrapped));
    const ClaimField* app1 = Named(fields, "segment 1 (FFE1) length");
    ASSERT_NE(app1, nullptr);
    // SOI, then APP0, then APP1 holding "Exif" and two zeros before the structure.
    ZyrSampleOptions alone = o;
    // The same options without the wrapper give the bare TIFF structure, whose size is needed for
    // the expected segment length.
    alone.jpeg = false;
    // A JPEG segment's length counts its own two bytes but not the marker before it: 2 for the
    // length, 6 for "Exif" and its zeros, then the structure.
    EXPECT_EQ(ValueOf(View(wrapped), *app1), 2u + 6u + ZyrSample::Make(alone).size());
    // A field of the TIFF structure inside is keyed as in a file of that
    // structure alone.
    const auto height = std::find_if(fields.begin(), fields.end(), [](const ClaimField& f) {
        // The search goes by key, not by name: the key leaves out the wrapper's segment, which is
        // what lets the sweep recognise a field it has already covered in another file of the
        // group.
        return f.key == "IFD0/330[1]/273 stream/segment 1 (FFC3) height";
    });
    ASSERT_NE(height, fields.end());
    EXPECT_EQ(ValueOf(View(wrapped), *height), o.sensorHeight);
    // A Huffman table opens with sixteen counts, one for each code length from 1 to 16, so finding
    // the last shows that the walk reaches the end of that list.
    EXPECT_TRUE(std::any_of(fields.begin(), fields.end(), [](const ClaimField& f) {
        return f.name.find("codes of length 16") != std::string::npos;
    }));

    // A camera JPEG: its segments, the Photoshop block's IPTC, the TIFF in
    // APP1 with the thumbnail directory after IFD0.
    ZyrCameraFileOptions c;
    // One IPTC dataset: the marker 0x1C, record 2, dataset 120, the length 0, 3 with its high byte
    // first, then three bytes of text. This gives the "(2:120)" in the name and the value 3
    // expected below.
    c.iptc = {0x1C, 2, 120, 0, 3, 'a', 'b', 'c'};
    const std::vector<uint8_t> camera = ZyrCameraFile::Make(c);
    const std::vector<ClaimField> cf = WalkClaims(View(camera));
    for (const char* key : {"IFD0 entry count", "IFD0+next entry count", "IFD0/33424[0] entry count"})
        EXPECT_TRUE(std::any_of(cf.begin(), cf.end(), [&](const ClaimField& f) { return f.key == key; })) << key;
    // Only the tail of the name is matched, so the test does not depend on which segment of the
    // stream the Photoshop block lies in.
    const auto iptc = std::find_if(cf.begin(), cf.end(), [](const ClaimField& f) {
        return f.name.find("resource 0 (404) dataset 0 (2:120) length") != std::string::npos;
    });
    ASSERT_NE(iptc, cf.end());
    EXPECT_EQ(ValueOf(View(camera), *iptc), 3u);
    EXPECT_TRUE(std::any_of(cf.begin(), cf.end(),
                            [](const ClaimField& f) { return f.name.find("(FFC0) height") != std::string::npos; }));
}

// The specification handed to the writer supplies the expected values: the attribute count, the
// width and each attribute's byte length are compared with it after the file has been read back
// from disk.
TEST(ClaimWalkTest, FindsTheHeaderAndEveryAttributeOfTheDriversContainer) {
    lumora::test::TempFolder folder;
    ZproSpec spec;
    spec.SetDefaults();
    ASSERT_TRUE(WriteZproFile(folder.file("n.zyr"), spec));
    const std::vector<uint8_t> file = JpegFixture::ReadFile(folder.file("n.zyr"));
    const std::vector<ClaimField> fields = WalkClaims(View(file));
    EXPECT_EQ(ValueOf(View(file), *Named(fields, "header attribute count")), spec.attributes.size());
    EXPECT_EQ(ValueOf(View(file), *Named(fields, "header width")), spec.width);
    for (const auto& [id, value] : spec.attributes) {
        const ClaimField* length = Named(fields, "attribute " + std::to_string(id) + " byte length");
        ASSERT_NE(length, nullptr) << id;
        EXPECT_EQ(ValueOf(View(file), *length), value.bytes.size());
    }
    // The rotation words, whose values a reader must check.
    EXPECT_NE(Named(fields, "attribute 1922 value 0"), nullptr);
    // Indexes start at zero, so value 3 is the fourth: the walk must go past the first value of an
    // attribute.
    EXPECT_NE(Named(fields, "attribute 1923 value 3"), nullptr);
}

// Finds a pair by its full name, which is the first field's name, " with " and the second's. The
// order matters: asking for height with width does not find width with height. The result is null
// when there is no match and otherwise points into the vector passed in.
const ClaimPair* PairNamed(const std::vector<ClaimPair>& pairs, const std::string& name) {
    const auto it = std::find_if(pairs.begin(), pairs.end(), [&](const ClaimPair& p) { return p.name == name; });
    return it == pairs.end() ? nullptr : &*it;
}

TEST(ClaimWalkTest, PairsTheFieldsAReaderMultipliesTogether) {
    // A raw file: each directory's width with its height, every entry's
    // count with its type word, an offset with its count.
    const std::vector<uint8_t> raw = ZyrSample::Make(ZyrSampleOptions{});
    const std::vector<ClaimPair> rawPairs = WalkPairs(View(raw));
    const ClaimPair* sensor = PairNamed(rawPairs, "IFD0/330[1]/256 value 0 with IFD0/330[1]/257 value 0");
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(sensor->kind, ClaimPair::Kind::Size);
    const ClaimPair* typed = PairNamed(rawPairs, "IFD0/330 count with IFD0/330 type");
    ASSERT_NE(typed, nullptr);
    // The flag marks the second field as an entry's type word instead of a number the file claims.
    // The value 4 read from it next is TIFF's code for a 32-bit unsigned integer.
    ASSERT_TRUE(typed->second.typeWord);
    EXPECT_EQ(ValueOf(View(raw), typed->second), 4u);
    EXPECT_NE(PairNamed(rawPairs, "IFD0/330 offset with IFD0/330 count"), nullptr);
    // Both fields change together, and nothing else.
    const std::vector<uint8_t> changed = WithValues(raw, *sensor, {20000, 20000});
    EXPECT_EQ(ValueOf(View(changed), sensor->first), 20000u);
    EXPECT_EQ(ValueOf(View(changed), sensor->second), 20000u);
    size_t differing = 0;
    for (size_t i = 0; i < raw.size(); ++i) differing += raw[i] != changed[i];
    // 20000 is 0x4E20, so it occupies two bytes in each of the two fields, four in all. The bound
    // is an upper one because a byte may already hold the new value.
    EXPECT_LE(differing, 4u);

    // A JPEG frame's height and width; the driver container's header and
    // its size attributes.
    ZyrCameraFileOptions c;
    const std::vector<uint8_t> camera = ZyrCameraFile::Make(c);
    const std::vector<ClaimPair> cp = WalkPairs(View(camera));
    EXPECT_TRUE(std::any_of(cp.begin(), cp.end(), [](const ClaimPair& p) {
        return p.kind == ClaimPair::Kind::Size && p.name.find("(FFC0) width with") != std::string::npos;
    }));
    lumora::test::TempFolder folder;
    ZproSpec spec;
    spec.SetDefaults();
    ASSERT_TRUE(WriteZproFile(folder.file("n.zyr"), spec));
    const std::vector<uint8_t> container = JpegFixture::ReadFile(folder.file("n.zyr"));
    const std::vector<ClaimPair> zp = WalkPairs(View(container));
    for (const char* name :
         {"header width with header height", "attribute 401 value 0 with attribute 402 value 0",
          "attribute 405 value 0 with attribute 406 value 0", "attribute 401 count with attribute 401 byte length"})
        EXPECT_NE(PairNamed(zp, name), nullptr) << name;
}

// Checks pairs that carry a second width and height in firstAlso and secondAlso, so that both
// structures can be given the same new size. A reader comparing the two would then find no
// contradiction.
TEST(ClaimWalkTest, PicturesTwoStructuresNameAlikeArePairedToAgree) {
    // A camera JPEG's main directory and the frame header of its stream;
    // the driver container's header and its full-size attributes.
    lumora::test::TempFolder folder;
    ZproSpec spec;
    spec.SetDefaults();
    ASSERT_TRUE(WriteZproFile(folder.file("n.zyr"), spec));
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        // Parts of the names of the two widths that should be joined. The space that opens the
        // camera JPEG's first part requires something to stand before IFD0 in the name.
        std::string first, also;
    } cases[] = {
        {"camera JPEG", ZyrCameraFile::Make(ZyrCameraFileOptions{}), " IFD0/256 value 0", "(FFC0) width"},
        {"driver container", JpegFixture::ReadFile(folder.file("n.zyr")), "header width", "attribute 401 value 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ClaimPair> pairs = WalkPairs(View(c.file));
        // Either structure may supply the pair's main field, so both arrangements are accepted.
        // The size check comes first because firstAlso[0] may be read only when there is an
        // element.
        const auto agreeing = std::find_if(pairs.begin(), pairs.end(), [&](const ClaimPair& p) {
            const auto named = [](const ClaimField& f, const std::string& part) {
                return f.name.find(part) != std::string::npos;
            };
            return p.firstAlso.size() == 1 && ((named(p.first, c.first) && named(p.firstAlso[0], c.also)) ||
                                               (named(p.first, c.also) && named(p.firstAlso[0], c.first)));
        });
        ASSERT_NE(agreeing, pairs.end());
        // All four fields take the pair's values; nothing else changes.
        const std::vector<uint8_t> changed = WithValues(c.file, *agreeing, {4096, 3000});
        for (const ClaimField* f : {&agreeing->first, &agreeing->firstAlso[0]})
            EXPECT_EQ(ValueOf(View(changed), *f), 4096u) << f->name;
        for (const ClaimField* f : {&agreeing->second, &agreeing->secondAlso[0]})
            EXPECT_EQ(ValueOf(View(changed), *f), 3000u) << f->name;
        size_t differing = 0;
        for (size_t i = 0; i < c.file.size(); ++i) differing += c.file[i] != changed[i];
        // Four fields of at most four bytes each can differ in no more than 16 bytes.
        EXPECT_LE(differing, 16u);
    }
    // A raw file's main directory (its thumbnail's size) and its sensor
    // directory name different pictures, yet are paired: one TIFF structure.
    const std::vector<uint8_t> raw = ZyrSample::Make(ZyrSampleOptions{});
    const std::vector<ClaimPair> rawPairs = WalkPairs(View(raw));
    EXPECT_TRUE(std::any_of(rawPairs.begin(), rawPairs.end(), [](const ClaimPair& p) {
        if (p.firstAlso.size() != 1) return false;
        // A set makes the comparison independent of which directory's width is the main field.
        const std::set<std::string> names = {p.first.name, p.firstAlso[0].name};
        return names == std::set<std::string>{"IFD0/256 value 0", "IFD0/330[1]/256 value 0"};
    }));
}

// Growing a file must leave its claims readable, or the sweep would be testing a damaged file and
// not a long one.
TEST(ClaimWalkTest, AGrownFileKeepsItsClaimsAndGrowsByWhatHoldsNoPicture) {
    lumora::test::TempFolder folder;
    ZproSpec spec;
    spec.SetDefaults();
    ASSERT_TRUE(WriteZproFile(folder.file("n.zyr"), spec));
    const std::vector<uint8_t> camera = ZyrCameraFile::Make(ZyrCameraFileOptions{});
    const std::vector<uint8_t> container = JpegFixture::ReadFile(folder.file("n.zyr"));
    const std::vector<uint8_t> raw = ZyrSample::Make(ZyrSampleOptions{});
    const struct {
        const char* what;
        const std::vector<uint8_t>* file;
        std::vector<std::string> ways;
    } cases[] = {
        {"camera JPEG", &camera, {"zeros after the data", "comment and unknown segments before the frame"}},
        {"driver container", &container, {"zeros after the data", "space before the attribute table"}},
        {"raw file", &raw, {"zeros after the data"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<GrownFile> grown = GrownFiles(*c.file);
        std::vector<std::string> ways;
        for (const GrownFile& g : grown) ways.push_back(g.how);
        // Compares the whole list, so a missing way, an additional one or a different order fails.
        EXPECT_EQ(ways, c.ways);
        // Each field the original has, by its name, holds the same value in
        // each grown copy; the copy is far longer.
        std::set<std::pair<std::string, uint32_t>> claims;
        // Key and value are stored together, so a claim counts as kept only if both match.
        // Positions are left out on purpose, since growth inside a file moves fields.
        for (const ClaimField& f : WalkClaims(View(*c.file))) claims.insert({f.key, ValueOf(View(*c.file), f)});
        for (const GrownFile& g : grown) {
            SCOPED_TRACE(g.how);
            EXPECT_GE(g.length, uint64_t(256) << 10);
            // The length may exceed the bytes held in memory; the sweep writes the difference as a
            // hole of zeros at the end of the file.
            EXPECT_GE(g.length, g.bytes.size());
            std::set<std::pair<std::string, uint32_t>> grownClaims;
            for (const ClaimField& f : WalkClaims(View(g.bytes)))
                grownClaims.insert({f.key, ValueOf(View(g.bytes), f)});
            // The table offset is passed over too, because space put before the attribute table
            // moves the table and so changes that value.
            for (const auto& claim : claims) {
                // The padding's own segments renumber the stream's.
                if (claim.first == "header table offset" || claim.first.find("segment") != std::string::npos) continue;
                EXPECT_EQ(grownClaims.count(claim), 1u) << claim.first;
            }
        }
    }
    // The sizes a file-length rule admits for a megabyte: a byte, a bit and
    // a bit an 8 x 8 block a pixel.
    ClaimPair narrow;
    // Two-byte fields hold up to 65535, so none of the sides expected below is dropped for being
    // too large.
    narrow.first.width = narrow.second.width = 2;
    const std::vector<std::pair<uint32_t, uint32_t>> sides = {{1024, 1024}, {2896, 2896}, {23170, 23170}};
    // A mebibyte is 1048576 bytes. At a byte a pixel the square's side is 1024; at a bit a pixel
    // there are 8388608 pixels and the side is 2896, rounded down; at a bit for each 64 pixels
    // there are 536870912 and the side is 23170.
    EXPECT_EQ(GrownPairs(narrow, uint64_t(1) << 20), sides);
}

TEST(ClaimWalkTest, HostilePairsPassEachSideAloneAndNotTogether) {
    ClaimPair narrow, wide, counted;
    narrow.first.width = narrow.second.width = 2;
    wide.first.width = wide.second.width = 4;
    // Sizes fit the fields, and each names an area past what a small file
    // holds.
    for (const ClaimPair* p : {&narrow, &wide})
        for (const auto& [w, h] : HostilePairs(*p, 20000)) {
            // Only the narrow pair needs this bound: the values are 32-bit numbers, so any of them
            // fits a four-byte field.
            if (p == &narrow) {
                EXPECT_LE(std::max(w, h), 0xFFFFu);
            }
            // The product is taken in 64 bits because in 32 it could wrap: 65536 x 65536 would
            // come out as 0 and look small.
            EXPECT_GT(uint64_t(w) * h, uint64_t(1) << 20) << w << " x " << h;
        }
    // A count's bytes by its type's size wrap 32 bits.
    counted.kind = ClaimPair::Kind::CountAndType;
    // The byte count is computed in full and then cut to 32 bits, as a reader with 32-bit
    // arithmetic would see it. For example, 0x40000000 values of four bytes make 2^32 bytes, which
    // is cut to 0.
    for (const auto& [count, type] : HostilePairs(counted, 20000))
        EXPECT_EQ(uint32_t(uint64_t(count) * lumora::tiff::TypeSize(uint16_t(type))), 0u) << count;
}

TEST(ClaimWalkTest, AChangedFieldUnderAChecksumKeepsItsBlockValid) {
    ZyrOldestOptions o;
    o.sensorWidth = 64;
    o.sensorHeight = 48;
    // The window {0, 0, 64, 48} matches the sensor's size, and its width is the 64 read back
    // below.
    o.storedBlock = ZyrOldestSample::StoredBlock(1, 2, {100, 200, 300}, 0, {0, 0, 64, 48}, 0);
    const std::vector<uint8_t> file = ZyrOldestSample::Make(o);
    const std::vector<ClaimField> fields = WalkClaims(View(file));
    const ClaimField* width = Named(fields, "IFD0/65535 block window width");
    ASSERT_NE(width, nullptr);
    ASSERT_TRUE(width->checksum);
    EXPECT_EQ(ValueOf(View(file), *width), 64u);
    const std::vector<uint8_t> changed = WithValue(file, *width, 0xFFFF);
    EXPECT_EQ(ValueOf(View(changed), *width), 0xFFFFu);
    // Cuts the stored block out of the changed file. It starts at the checksum's position, so its
    // first byte is the checksum.
    std::vector<uint8_t> block(changed.begin() + ptrdiff_t(width->checksum->at),
                               changed.begin() + ptrdiff_t(width->checksum->at + ZyrOldestSample::kStoredBlockBytes));
    // Kept before SetChecksum overwrites that byte. If the recomputed one is equal, WithValue had
    // already brought the checksum up to date.
    const uint8_t stored = block[0];
    ZyrOldestSample::SetChecksum(block);
    EXPECT_EQ(stored, block[0]);
    // Nothing else moved.
    size_t differing = 0;
    for (size_t i = 0; i < file.size(); ++i) differing += file[i] != changed[i];
    // Going from 0x0040 to 0xFFFF changes both bytes of the width, and the checksum byte is the
    // third.
    EXPECT_EQ(differing, 3u);
}

// The expected lists also fix the order, since the sweep picks the value for its exports by index.
// The last candidate is the file's size plus one: 40001 fits two bytes and is kept, while 70001
// does not and is left out, as is 501 for a single byte.
TEST(ClaimWalkTest, HostileValuesFitTheFieldAndSkipItsOwn) {
    const struct {
        uint8_t width;
        // A value equal to the current one would change nothing, so it is missing from the list: 1
        // in the second case, 0 in the third.
        uint32_t current;
        // Wider than the fields, so that 0xFFFFFFFF plus one can be recognised as not fitting
        // instead of wrapping to 0.
        uint64_t size;
        std::vector<uint32_t> values;
    } cases[] = {
        {4, 12, 1000, {0, 1, 0x7FFFFFFF, 0xFFFFFFF0, 0x3FFFFFF0, 1001}},
        {4, 1, 1000, {0, 0x7FFFFFFF, 0xFFFFFFF0, 0x3FFFFFF0, 1001}},
        {4, 0, 0xFFFFFFFF, {1, 0x7FFFFFFF, 0xFFFFFFF0, 0x3FFFFFF0}},
        {2, 24, 40000, {0, 1, 0xFFFF, 40001}},
        {2, 24, 70000, {0, 1, 0xFFFF}},
        {1, 3, 500, {0, 1, 0xFF}},
    };
    for (const auto& c : cases) {
        ClaimField field;
        field.width = c.width;
        // The cast makes the width print as a number; a uint8_t would be written as a character.
        EXPECT_EQ(HostileValues(field, c.current, c.size), c.values) << int(c.width) << " " << c.current;
    }
}

} // namespace
