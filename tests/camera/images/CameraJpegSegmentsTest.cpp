// A camera JPEG file's own segments through the saves that rewrite them: an
// IPTC save keeps the Photoshop block's other resources, a malformed block is
// refused untouched, and a settings save that a segment refuses writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "JpegFileImage.h"
#include "RawImageFixture.h"
#include "ShellCommand.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "ZyrCameraFile.h"

using namespace lumora::vq;
using namespace rawimagetest;
using lumora::test::ReadFileBytes;

// Named: the tests of this folder are compiled together.
namespace camerajpegsegments {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& v, uint32_t x) { v.insert(v.end(), {uint8_t(x >> 8), uint8_t(x)}); }
void Put32(Bytes& v, uint32_t x) {
    v.insert(v.end(), {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x)});
}

// One image resource: "8BIM", id, Pascal name padded to even length, size,
// data padded to even length.
Bytes Resource(uint16_t id, const std::string& name, const Bytes& data) {
    Bytes v = {'8', 'B', 'I', 'M'};
    Put16(v, id);
    v.push_back(uint8_t(name.size()));
    v.insert(v.end(), name.begin(), name.end());
    if (v.size() % 2) v.push_back(0);
    Put32(v, uint32_t(data.size()));
    v.insert(v.end(), data.begin(), data.end());
    if (data.size() % 2) v.push_back(0);
    return v;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Caption(const std::string& text) {
    Bytes v = {0x1C, 0x02, 0x78, uint8_t(text.size() >> 8), uint8_t(text.size())};
    v.insert(v.end(), text.begin(), text.end());
    return v;
}

// A whole APP13 segment holding these resources.
Bytes App13(const std::vector<Bytes>& resources) {
    Bytes body = Text("Photoshop 3.0");
    body.push_back(0);
    for (const Bytes& r : resources) body.insert(body.end(), r.begin(), r.end());
    Bytes out = {0xFF, 0xED};
    Put16(out, uint32_t(body.size() + 2));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Where the first segment with this marker starts, before the picture's data.
size_t FindSegment(const Bytes& file, uint8_t marker) {
    size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF && file[at + 1] != 0xDA) {
        if (file[at + 1] == marker) return at;
        at += 2 + (size_t(file[at + 2]) << 8 | file[at + 3]);
    }
    return file.size();
}

Bytes Segment(const Bytes& file, uint8_t marker) {
    const size_t at = FindSegment(file, marker);
    if (at + 4 > file.size()) return {};
    const size_t end = std::min(file.size(), at + 2 + (size_t(file[at + 2]) << 8 | file[at + 3]));
    return Bytes(file.begin() + long(at), file.begin() + long(end));
}

// The file with its segment of this marker replaced by another one.
Bytes ReplaceSegment(Bytes file, uint8_t marker, const Bytes& segment) {
    const size_t at = FindSegment(file, marker);
    const size_t length = 2 + (size_t(file[at + 2]) << 8 | file[at + 3]);
    file.erase(file.begin() + long(at), file.begin() + long(at + length));
    file.insert(file.begin() + long(at), segment.begin(), segment.end());
    return file;
}

// The resources of an APP13 segment written by the save, whole as they stand.
struct Found {
    uint16_t id;
    Bytes whole, data;
};
std::vector<Found> Resources(const Bytes& app13) {
    std::vector<Found> out;
    size_t at = 18;
    while (at + 12 <= app13.size() && std::equal(app13.begin() + long(at), app13.begin() + long(at + 4), "8BIM")) {
        const uint16_t id = uint16_t(app13[at + 4] << 8 | app13[at + 5]);
        const size_t name = (size_t(app13[at + 6]) + 2) & ~size_t(1);
        const size_t sizeAt = at + 6 + name;
        if (sizeAt + 4 > app13.size()) break;
        const size_t size = size_t(app13[sizeAt]) << 24 | size_t(app13[sizeAt + 1]) << 16 |
                            size_t(app13[sizeAt + 2]) << 8 | app13[sizeAt + 3];
        const size_t end = std::min(app13.size(), sizeAt + 4 + size + (size & 1));
        if (sizeAt + 4 + size > app13.size()) break;
        out.push_back({id, Bytes(app13.begin() + long(at), app13.begin() + long(end)),
                       Bytes(app13.begin() + long(sizeAt + 4), app13.begin() + long(sizeAt + 4 + size))});
        at = end;
    }
    return out;
}

// The resources a Photoshop block always carries.
const std::set<uint16_t> kTemplateIds = {0x03ED, 0x040D, 0x03F3, 0x040A, 0x2710, 0x03F5,
                                         0x03F8, 0x0408, 0x0414, 0x040C, 0x0406};
constexpr uint16_t kIptcId = 0x0404, kResolutionId = 0x03ED, kCopyrightId = 0x040A, kUrlId = 0x040B,
                   kThumbnailId = 0x040C, kXmpId = 0x0424;

const std::string kXmp = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                         "<rdf:Description rdf:about='' xmlns:xmpRights='http://ns.adobe.com/xap/1.0/rights/'>"
                         "<xmpRights:WebStatement>https://example.org/terms</xmpRights:WebStatement>"
                         "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='r'?>";

// The file's own thumbnail resource: its header, then a JPEG picture.
Bytes ThumbnailResource(const Bytes& jpeg) {
    Bytes v;
    Put32(v, 1);
    Put32(v, 16);
    Put32(v, 8);
    Put32(v, 48);
    Put32(v, 16 * 8 * 3);
    Put32(v, uint32_t(jpeg.size()));
    Put16(v, 24);
    Put16(v, 1);
    v.insert(v.end(), jpeg.begin(), jpeg.end());
    return v;
}

Bytes Thumbnail() {
    ZyrCameraFileOptions t;
    t.width = 16;
    t.height = 8;
    return ZyrCameraFile::Compress(t);
}

class CameraJpegSegmentsTest : public RawImageTest {
protected:
    std::string path_;

    uint32_t OpenFile(const Bytes& file) {
        const uint32_t status = OpenBytes(file);
        path_ = (dir_.path() / ("raw" + std::to_string(files_) + ".zyr")).string();
        return status;
    }
    uint32_t SaveIptc(const Bytes& record) {
        VqIptcRecord r{uint32_t(record.size()), record.data(), 0};
        return VqSetExtension(&info_, VQ_EXT_IPTC, &r, 0, 0, 0, 0);
    }
    std::string Exiftool(const std::string& tags) {
        return lumora::test::RunCommand("exiftool -s -s -s " + tags + " '" + path_ + "' 2>&1");
    }
};

// The file's own resources (their ids, names, sizes, data and padding) stay in
// its block; the IPTC record and the ResolutionInfo are written anew, and the
// fixed resources fill in only what the file lacks.
TEST_F(CameraJpegSegmentsTest, IptcSaveKeepsTheFilesOwnResources) {
    const Bytes thumbnail = Thumbnail();
    struct Case {
        const char* what;
        std::vector<Bytes> own; // the file's resources besides its IPTC record
        bool iptc;              // the file has an IPTC record (first, as cameras write it)
    };
    const Bytes resolution300 = {0x01, 0x2C, 0, 0, 0, 1, 0, 1, 0x01, 0x2C, 0, 0, 0, 1, 0, 1};
    const Case cases[] = {
        {"copyright, URL, XMP and thumbnail",
         {Resource(kCopyrightId, "", {1}), Resource(kUrlId, "", Text("https://example.org/rights")),
          Resource(kXmpId, "", Text(kXmp)), Resource(kThumbnailId, "", ThumbnailResource(thumbnail)),
          Resource(kResolutionId, "", resolution300)},
         true},
        {"named, odd-sized resources and no ResolutionInfo",
         {Resource(kUrlId, "Link", Text("https://example.org/r")), Resource(0x0BB7, "Path one", {1, 2, 3}),
          Resource(kCopyrightId, "C", {1})},
         true},
        {"no IPTC record",
         {Resource(kCopyrightId, "", {1}), Resource(kUrlId, "", Text("https://example.org/n"))},
         false},
    };
    const bool exiftool = lumora::test::HaveTool("exiftool");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZyrCameraFileOptions o;
        o.iptc = Caption("Old");
        std::vector<Bytes> resources;
        if (c.iptc) resources.push_back(Resource(kIptcId, "", Caption("Old")));
        resources.insert(resources.end(), c.own.begin(), c.own.end());
        ASSERT_EQ(OpenFile(ReplaceSegment(ZyrCameraFile::Make(o), 0xED, App13(resources))), 0u);
        Bytes rendered, again;
        ASSERT_EQ(RenderInStrips(rendered), 0u);

        const Bytes record = Caption("New caption");
        ASSERT_EQ(SaveIptc(record), 0u);
        const std::vector<Found> saved = Resources(Segment(ReadFileBytes(path_), 0xED));
        ASSERT_FALSE(saved.empty());
        // The record first, where the image reads it.
        EXPECT_EQ(saved[0].id, kIptcId);
        EXPECT_EQ(saved[0].data, record);
        std::set<uint16_t> ids, ownIds;
        for (const Found& f : saved) EXPECT_TRUE(ids.insert(f.id).second) << "resource " << f.id << " twice";
        for (const Bytes& own : c.own) {
            const uint16_t id = uint16_t(own[4] << 8 | own[5]);
            ownIds.insert(id);
            if (id == kResolutionId) continue;
            EXPECT_TRUE(std::any_of(saved.begin(), saved.end(), [&](const Found& f) { return f.whole == own; }))
                << "resource " << id << " not kept as it was";
        }
        for (uint16_t id : kTemplateIds) EXPECT_TRUE(ids.count(id)) << "resource " << id << " missing";
        for (uint16_t id : ids) EXPECT_TRUE(id == kIptcId || ownIds.count(id) || kTemplateIds.count(id)) << id;
        const auto resolution =
            std::find_if(saved.begin(), saved.end(), [](const Found& f) { return f.id == kResolutionId; });
        ASSERT_NE(resolution, saved.end());
        EXPECT_EQ(resolution->data, resolution300);

        // The picture's data moved with the block; the image follows them.
        ASSERT_EQ(RenderInStrips(again), 0u);
        EXPECT_EQ(again, rendered);
        if (exiftool && c.iptc && ownIds.count(kXmpId)) {
            EXPECT_EQ(Exiftool("-IPTC:Caption-Abstract -Photoshop:CopyrightFlag -Photoshop:URL "
                               "-XMP-xmpRights:WebStatement -Photoshop:XResolution"),
                      "New caption\nTrue\nhttps://example.org/rights\nhttps://example.org/terms\n300\n");
            const std::string dumped =
                lumora::test::RunCommand("exiftool -b -Photoshop:PhotoshopThumbnail '" + path_ + "' 2>/dev/null");
            EXPECT_EQ(Bytes(dumped.begin(), dumped.end()), thumbnail);
        }
    }
}

// A Photoshop block whose resources do not lie whole inside it is refused
// before anything is written: the file stays byte for byte as it was.
TEST_F(CameraJpegSegmentsTest, MalformedBlockIsRefusedAndTheFileKept) {
    const Bytes iptc = Resource(kIptcId, "", Caption("Old"));
    const Bytes flag = Resource(kCopyrightId, "", {1});
    auto withSize = [](Bytes r, uint32_t size) {
        r[8] = uint8_t(size >> 24), r[9] = uint8_t(size >> 16), r[10] = uint8_t(size >> 8), r[11] = uint8_t(size);
        return r;
    };
    Bytes notResource = flag;
    notResource[3] = 'X';
    Bytes cutHeader(flag.begin(), flag.begin() + 7);
    Bytes longName = {'8', 'B', 'I', 'M', 0x04, 0x0B, 0xFF, 'a', 'b'};
    Bytes notPhotoshop = App13({iptc, flag});
    notPhotoshop[4 + 10] = '2';
    struct Case {
        const char* what;
        Bytes app13;
    };
    const Case cases[] = {
        {"a size past the segment's end", App13({iptc, withSize(flag, 0x100)})},
        {"a size that wraps 32 bits", App13({iptc, withSize(flag, 0xFFFFFFF8u)})},
        {"a name past the segment's end", App13({iptc, longName})},
        {"a header cut by the segment's end", App13({iptc, cutHeader})},
        {"a block that is not a resource", App13({iptc, notResource, flag})},
        {"not a Photoshop block", notPhotoshop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZyrCameraFileOptions o;
        o.iptc = Caption("Old");
        ASSERT_EQ(OpenFile(ReplaceSegment(ZyrCameraFile::Make(o), 0xED, c.app13)), 0u);
        const Bytes before = ReadFileBytes(path_);
        EXPECT_EQ(SaveIptc(Caption("New caption")), uint32_t(VQ_ERR_BAD_FILE));
        EXPECT_EQ(ReadFileBytes(path_), before);
    }
}

// A settings save whose JFIF or APP8 segment is too short for the resolution
// fields is refused before its first byte: the settings record, the TIFF
// resolution tags and the other segments stay as they were.
TEST_F(CameraJpegSegmentsTest, SettingsSaveRefusedByASegmentWritesNothing) {
    const Bytes app8Short11 = {0xFF, 0xE8, 0, 11, 0, 0, 'R', 0, 0, 0, 0, 0, 0};
    const Bytes app8Short12 = {0xFF, 0xE8, 0, 12, 0, 0, 'I', 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        uint8_t marker;
        Bytes segment; // replaces the file's segment of that marker; empty: the file as written
        uint32_t status;
    };
    const Case cases[] = {
        {"whole segments", 0xE0, {}, 0},
        {"a 7-byte APP0", 0xE0, {0xFF, 0xE0, 0, 7, 'J', 'F', 'I', 'F', 0}, VQ_ERR_BAD_FILE},
        {"an 8-byte APP0", 0xE0, {0xFF, 0xE0, 0, 8, 'J', 'F', 'I', 'F', 0, 1}, VQ_ERR_BAD_FILE},
        {"an 11-byte APP8", 0xE8, app8Short11, VQ_ERR_BAD_FILE},
        {"a 12-byte APP8", 0xE8, app8Short12, VQ_ERR_BAD_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZyrCameraFileOptions o;
        o.app8 = true;
        o.iptc = Caption("Kept");
        Bytes file = ZyrCameraFile::Make(o);
        if (!c.segment.empty()) file = ReplaceSegment(file, c.marker, c.segment);
        ASSERT_EQ(OpenFile(file), 0u);
        const Bytes before = ReadFileBytes(path_);
        // A changed record and a changed resolution: every place is due.
        ASSERT_EQ(VqSetRotateType(&info_, 90.0f), 0u);
        ASSERT_EQ(VqSetExtension(&info_, VQ_EXT_RESOLUTION, reinterpret_cast<void*>(uintptr_t(100)), 2, 0, 0, 0), 0u);
        EXPECT_EQ(VqSaveProcessParameters(&info_), c.status);
        if (c.status) {
            EXPECT_EQ(ReadFileBytes(path_), before);
            // Asked again, the same answer and still nothing written.
            EXPECT_EQ(VqSaveProcessParameters(&info_), c.status);
            EXPECT_EQ(ReadFileBytes(path_), before);
        } else {
            EXPECT_NE(ReadFileBytes(path_), before);
        }
    }
}

} // namespace camerajpegsegments
