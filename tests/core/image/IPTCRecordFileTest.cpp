// The IPTC record file: written, read back, checked by exiftool, and the
// failures that must leave a usable record behind.
#include "IPTCNAARecord2.h"
#include "ShellCommand.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace NimbalCore;
using lumora::test::RunCommand;
namespace fs = std::filesystem;

namespace {

// The test framework builds a new fixture for each test, so files of one test do not meet those of
// another.
class IPTCRecordFileTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return folder_.file(name); }
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before a test reads it.
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    lumora::test::TempFolder folder_;
};

bool Add(IPTCNAARecord2& r, int index, const std::string& value) {
    return r.AddDataset(index, reinterpret_cast<const uint8_t*>(value.data()), uint32_t(value.size()));
}

// Turns each dataset into text such as "8=sea", so two records can be compared in order, including
// datasets that IsEqual ignores. The length bounds each value, because the next dataset may follow
// directly.
std::vector<std::string> Walk(IPTCNAARecord2& r) {
    std::vector<std::string> out;
    int index;
    const uint8_t* data;
    uint16_t length;
    for (bool more = r.GetFirstDataset(&index, &data, &length); more; more = r.GetNextDataset(&index, &data, &length))
        out.push_back(std::to_string(index) + "=" + std::string(reinterpret_cast<const char*>(data), length));
    return out;
}

// The state a failed read must leave: a header and nothing else, ready for new datasets.
bool IsResetRecord(IPTCNAARecord2& r) { return r.IsEmpty() && r.HasValidHeader() && r.GetLength() == 7; }

// A record that is 64 KiB of datasets: version, then captions, then padding
// keywords to the exact size.
std::vector<uint8_t> DatasetsOfSize(size_t total) {
    std::vector<uint8_t> b = {0x1C, 2, 0, 0, 2, 0, 3};
    // Keeps 5 bytes free for the last header, so the subtraction below can't go under zero. For
    // 65536 the loop adds 32 captions of 2005 bytes to the first 7, giving 64167, and the last
    // caption gets 65536 - 64167 - 5 = 1364 bytes. The total must be at least 12.
    while (b.size() + 5 + 2000 <= total - 5) {
        b.insert(b.end(), {0x1C, 2, 120, 2000 >> 8, 2000 & 0xFF});
        b.insert(b.end(), 2000, 'c');
    }
    const size_t rest = total - b.size() - 5; // one last caption of the remaining length
    b.insert(b.end(), {0x1C, 2, 120, uint8_t(rest >> 8), uint8_t(rest & 0xFF)});
    b.insert(b.end(), rest, 'z');
    return b;
}

} // namespace

TEST_F(IPTCRecordFileTest, WrittenFileReadsBackToTheSameDatasets) {
    IPTCNAARecord2 r;
    r.Reset();
    Add(r, 8, "sea");
    Add(r, 8, "sun");
    Add(r, 27, "Oslo");
    Add(r, 36, "(c) Someone");
    ASSERT_TRUE(r.WriteToFile(Path("a.ipt")));
    // The zero kept after the datasets in memory is not written to the file.
    EXPECT_EQ(fs::file_size(Path("a.ipt")), r.GetLength());
    IPTCNAARecord2 back;
    ASSERT_TRUE(back.ReadFromFile(Path("a.ipt")));
    EXPECT_EQ(Walk(back), Walk(r));
    EXPECT_TRUE(back.IsEqual(r));
}

TEST_F(IPTCRecordFileTest, FileSizeLimitAndWholeHandOn) {
    const auto bytes = DatasetsOfSize(65536);
    ASSERT_EQ(bytes.size(), 65536u);
    WriteBytes("big.ipt", bytes);
    IPTCNAARecord2 r;
    ASSERT_TRUE(r.ReadFromFile(Path("big.ipt")));
    // 65536 does not fit in 16 bits and would turn into 0 there, so lengths and sizes of whole
    // records need the wider type.
    EXPECT_EQ(r.GetLength(), 65536u);
    const uint8_t* start;
    uint32_t size;
    ASSERT_TRUE(r.GetBuffer(&start, &size));
    // One byte more than the file, which leaves room for the zero after the last dataset.
    EXPECT_EQ(size, 65537u);
    EXPECT_EQ(std::vector<uint8_t>(start, start + 65536), bytes);
    IPTCNAARecord2 copy;
    copy = r;
    EXPECT_EQ(copy.GetLength(), 65536u);
    EXPECT_EQ(Walk(copy), Walk(r));

    auto tooBig = bytes;
    tooBig.push_back(0);
    WriteBytes("too-big.ipt", tooBig);
    // The record held a full set of datasets until now. One byte over the limit must be refused,
    // and the old content must go as well.
    EXPECT_FALSE(r.ReadFromFile(Path("too-big.ipt")));
    EXPECT_TRUE(IsResetRecord(r));
}

TEST_F(IPTCRecordFileTest, RecordGrownTo64KiBCopiesWhole) {
    IPTCNAARecord2 r;
    r.Reset();
    // Each caption adds 2005 bytes, so the 20th takes the length from 7 to 40107 and ends the
    // loop.
    const std::string caption(2000, 'x');
    while (r.GetLength() < 40000) ASSERT_TRUE(Add(r, 38, caption));
    const uint8_t* start;
    uint32_t size;
    r.GetBuffer(&start, &size);
    // The buffer has doubled up to exactly 65536, a size that is 0 in 16 bits. A copy that kept it
    // in such a type would lose the datasets, so the copy is walked below.
    EXPECT_EQ(size, 65536u);
    IPTCNAARecord2 copy;
    copy = r;
    EXPECT_EQ(copy.GetLength(), r.GetLength());
    EXPECT_EQ(Walk(copy).size(), Walk(r).size());
}

TEST_F(IPTCRecordFileTest, FailedReadsLeaveAResetRecord) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Some of these are sound as datasets but not as a file: a record without its version is taken
    // by SetFromBuffer, yet ReadFromFile refuses it. Others break inside a dataset, such as one
    // that announces 9 bytes and has 1.
    const std::vector<Case> cases = {
        {"version 4", {0x1C, 2, 0, 0, 2, 0, 4}},
        {"no header", {0x1C, 2, 5, 0, 1, 'a'}},
        {"empty file", {}},
        {"cut dataset", {0x1C, 2, 0, 0, 2, 0, 3, 0x1C, 2, 5, 0, 9, 'a'}},
        {"ends in 1C 02", {0x1C, 2, 0, 0, 2, 0, 3, 0x1C, 2}},
        {"too long for its dataset", {0x1C, 2, 0, 0, 2, 0, 3, 0x1C, 2, 10, 0, 2, '1', '2'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes("bad.ipt", c.bytes);
        IPTCNAARecord2 r;
        r.Reset();
        // Gives the record something to lose. Without it, a read that failed and left the record
        // untouched would pass as well.
        Add(r, 8, "kept?");
        EXPECT_FALSE(r.ReadFromFile(Path("bad.ipt")));
        EXPECT_TRUE(IsResetRecord(r));
    }
    IPTCNAARecord2 r;
    EXPECT_FALSE(r.ReadFromFile(Path("missing.ipt")));
    // This record was never reset, so the failed read must have set up the header itself.
    EXPECT_TRUE(IsResetRecord(r));
    EXPECT_FALSE(r.WriteToFile(Path("no-such-folder/x.ipt")));
}

TEST_F(IPTCRecordFileTest, ExiftoolEmbedsAndExtractsOurRecordFiles) {
    // The shell prints the path of a tool it finds and nothing otherwise, so empty output means
    // the tool is missing and the test is skipped.
    if (RunCommand("command -v exiftool").empty() || RunCommand("command -v raw2tiff").empty())
        GTEST_SKIP() << "exiftool/raw2tiff missing";
    IPTCNAARecord2 r;
    r.Reset();
    ASSERT_TRUE(Add(r, 1, "Harbour"));
    Add(r, 8, "sea");
    Add(r, 8, "boats");
    Add(r, 27, "Bergen");
    Add(r, 36, "(c) Someone");
    ASSERT_TRUE(r.WriteToFile(Path("rec.ipt")));
    // One byte for each pixel of an 8 by 8 image, matching the sizes passed to raw2tiff, so there
    // is a plain TIFF to carry the record.
    WriteBytes("pixels.raw", std::vector<uint8_t>(8 * 8, 0x80));
    RunCommand("raw2tiff -w 8 -l 8 -b 1 " + Path("pixels.raw") + " " + Path("t.tif") + " 2>&1");
    // The quotes keep the shell from taking the < as a redirection. It is exiftool that must see
    // it, as the order to read the tag's value from a file.
    RunCommand("exiftool -q -overwrite_original \"-IPTC-NAA<=" + Path("rec.ipt") + "\" " + Path("t.tif") + " 2>&1");
    const std::string read = RunCommand("exiftool -s -IPTC:all " + Path("t.tif"));
    // The spaces are part of the match, because exiftool pads tag names to a fixed column.
    EXPECT_NE(read.find("ObjectName                      : Harbour"), std::string::npos) << read;
    // Both keyword datasets must survive in order, and exiftool joins them into one line.
    EXPECT_NE(read.find("Keywords                        : sea, boats"), std::string::npos) << read;
    EXPECT_NE(read.find("City                            : Bergen"), std::string::npos) << read;
    EXPECT_NE(read.find("CopyrightNotice                 : (c) Someone"), std::string::npos) << read;

    // The other way: what exiftool writes, cut out as a record file.
    RunCommand("exiftool -q -overwrite_original -IPTC:Keywords=alpha -IPTC:Keywords=beta -IPTC:Headline=Storm " +
               Path("t.tif") + " 2>&1");
    // With -b the tag comes out as raw bytes, so the redirected output is itself a record file.
    RunCommand("exiftool -b -IPTC-NAA " + Path("t.tif") + " > " + Path("cut.ipt"));
    IPTCNAARecord2 cut;
    ASSERT_TRUE(cut.ReadFromFile(Path("cut.ipt")));
    // The new keywords replace the old ones, while the title and city from our own file stay. Each
    // value is searched for on its own, so the order in which exiftool writes datasets does not
    // matter.
    const auto walked = Walk(cut);
    for (const char* expected : {"1=Harbour", "27=Bergen", "8=alpha", "8=beta", "33=Storm"})
        EXPECT_NE(std::find(walked.begin(), walked.end(), expected), walked.end()) << expected;
}
