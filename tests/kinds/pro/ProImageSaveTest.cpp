// Saving a newest-model image into its own file where the disk refuses the
// save, whole or part-way: the file stays byte for byte as it was, nothing
// is left beside it, and the error keeps the system's reason. A save that
// goes through keeps the bytes of the file that are not the driver's.
#include "ProTestSupport.h"

#include "IPTCNAARecord2.h"
#include "ImageRef.h"
#include "NbErrorCodes.h"
#include "ScratchMount.h"
#include "YlmErrp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace NimbalCore;
using lumora::test::Scratch;

constexpr uint64_t kPage = 4096;
// An attribute no driver call asks for: it pads the file to a whole page.
constexpr int32_t kPaddingAttribute = 9999;
// The smallest entry of the driver's table: its head.
constexpr uint64_t kEntryHead = 16;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file that ends on a page's end, so that a table that grows by a byte
// needs a page more of the disk.
std::string WritePageAligned(const lumora::test::TempFolder& folder, const std::string& name) {
    ZproSpec spec = protest::Spec(2049, 160, 120);
    const std::string path = protest::WriteFile(folder, name, spec);
    const uint64_t size = uint64_t(std::filesystem::file_size(path));
    const uint64_t pad = (kPage - (size + kEntryHead) % kPage) % kPage;
    spec.Set(kPaddingAttribute, ZproValue::Block(std::vector<uint8_t>(size_t(pad), 0x5A)));
    return protest::WriteFile(folder, name, spec);
}

// A turn, a tag, a note and a caption: the driver's table grows.
void ChangeForASave(ProImage& image) {
    ImageProcessParam p = *image.GetProcessParams();
    p.rotation = 90.0f;
    image.SetProcessParams(p);
    image.SetTagged(!image.IsTagged());
    image.SetAnnotation("harbour at dusk");
    IPTCNAARecord2 record;
    record.Reset();
    const char name[] = "Harbour";
    record.AddDataset(IPTCNAARecord2::kObjectName, reinterpret_cast<const uint8_t*>(name), sizeof name - 1);
    image.SetIPTCRecord(record);
}

// A save onto a disk that refuses it, before the driver writes (no room for
// the copy the save keeps, a read-only mount, a folder without permission,
// a disk that answers writes with an input/output error) or part-way
// through the driver's write (the table grows past the room or the size
// limit left after the copy). Each time the file stays as it was, nothing
// is left beside it, and the error keeps the system's reason, with the
// room the copy needs where that was what failed.
TEST(ProImageSave, ASaveTheDiskRefusesKeepsTheFileAndTheReason) {
    if (!lumora::test::CanMountScratch()) GTEST_SKIP() << "no mount namespaces here";
    lumora::test::TempFolder source, disk;
    const std::string original = WritePageAligned(source, "shot.zyr");
    const std::string bytes = ReadAll(original);
    const uint64_t size = bytes.size();
    ASSERT_EQ(size % kPage, 0u);
    const std::string path = disk.file("shot.zyr");
    const struct {
        const char* name;
        Scratch kind;
        uint64_t bytes; // of the disk, or the limit
        bool fill;      // the disk filled to its last block before the save
        int code, why;
        uint64_t room;
    } cases[] = {
        {"a full disk", Scratch::Full, size * 3, true, NbErrAttributeWriteFailed, ENOSPC, size},
        {"room for the file and half again", Scratch::Full, size * 3 / 2, false, NbErrAttributeWriteFailed, ENOSPC,
         size},
        {"room for the copy, not for the grown table", Scratch::Full, size * 2, false, NbErrAttributeWriteFailed,
         ENOSPC, 0},
        {"a size limit at the file's size", Scratch::SizeLimit, size, false, NbErrAttributeWriteFailed, EFBIG, 0},
        {"a read-only disk", Scratch::ReadOnly, 0, false, NbErrImageReadOnly, EROFS, 0},
        {"a folder without permission", Scratch::NoPermission, 0, false, NbErrAttributeWriteFailed, EACCES, size},
        {"a disk reporting input/output errors", Scratch::InputOutputError, 0, false, NbErrAttributeWriteFailed, EIO,
         size},
    };
    protest::Pool();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        if (c.kind != Scratch::Full) std::filesystem::copy_file(original, path);
        const std::string told = lumora::test::InScratch(
            disk.path().string(), c.kind,
            [&]() -> std::string {
                if (c.kind == Scratch::Full) std::filesystem::copy_file(original, path);
                if (c.fill && !lumora::test::FillUp(disk.path().string())) return "the disk did not fill";
                ImageRef ref(new ProImage(FilePathSpec(path), ProImage::Wren4));
                auto* image = static_cast<ProImage*>(ref.Get());
                if (image->Open() != 0) return "not opened";
                ChangeForASave(*image);
                std::string wrong;
                try {
                    image->WriteAllMetaDataToFile();
                    wrong = "saved; ";
                } catch (const YlmErrp& e) {
                    const uint64_t room = e.Get() ? e.Get()->GetRoomNeeded() : 0;
                    if (e.GetCode() != c.code || e.GetSystemError() != c.why || room != c.room)
                        wrong = "code " + std::to_string(e.GetCode()) + ", errno " +
                                std::to_string(e.GetSystemError()) + ", room " + std::to_string(room) + "; ";
                }
                // Still the image's changes, for a save elsewhere.
                if (!image->IsModified()) wrong += "the changes were let go; ";
                ref.Reset();
                if (ReadAll(path) != bytes) wrong += "the file changed; ";
                std::vector<std::string> names = disk.List();
                std::erase(names, ".filler");
                if (names != std::vector<std::string>{"shot.zyr"}) wrong += "something was left beside it; ";
                return wrong;
            },
            c.bytes);
        EXPECT_EQ(told, "");
    }
}

// Bytes after the driver's table (another program's, or a file grown by a
// transfer) are not the save's to drop: the table takes its new place
// without them, and the file opens again with the save in it.
TEST(ProImageSave, BytesAfterTheTableStay) {
    lumora::test::TempFolder folder;
    const ZproSpec spec = protest::Spec(2049, 160, 120);
    const std::string path = protest::WriteFile(folder, "shot.zyr", spec);
    const uint64_t written = uint64_t(std::filesystem::file_size(path));
    std::string after(1 << 20, '\0');
    for (size_t i = 0; i < after.size(); ++i) after[i] = char(i * 131 + 7);
    std::ofstream(path, std::ios::binary | std::ios::app) << after;
    const uint64_t pixels = protest::HashFileRange(path, 28, uint64_t(spec.width) * spec.height * 6);
    const uint64_t kept = protest::HashFileRange(path, written, after.size());
    bool tagged = false;
    {
        ImageRef ref(new ProImage(FilePathSpec(path), ProImage::Wren4));
        auto* image = static_cast<ProImage*>(ref.Get());
        protest::Pool();
        ASSERT_EQ(image->Open(), 0);
        ChangeForASave(*image);
        tagged = image->IsTagged();
        ASSERT_NO_THROW(image->WriteAllMetaDataToFile());
    }
    ASSERT_GE(uint64_t(std::filesystem::file_size(path)), written + after.size());
    EXPECT_EQ(protest::HashFileRange(path, written, after.size()), kept);
    EXPECT_EQ(protest::HashFileRange(path, 28, uint64_t(spec.width) * spec.height * 6), pixels);
    ImageRef ref(new ProImage(FilePathSpec(path), ProImage::Wren4));
    auto* again = static_cast<ProImage*>(ref.Get());
    ASSERT_EQ(again->Open(), 0);
    EXPECT_EQ(again->IsTagged(), tagged);
    EXPECT_EQ(again->GetAnnotation(), "harbour at dusk");
    EXPECT_EQ(again->GetProcessParams()->rotation, 90.0f);
}

// The preview saves into the image's own file only an image that says it
// stores its settings there; a newest-model image does, as its save from
// the sheet shows: a turn saved is read back by a new image.
TEST(ProImageSave, ATurnIsStoredInTheFileForThePreviewToo) {
    lumora::test::TempFolder folder;
    const std::string path = protest::WriteFile(folder, "P_small.zpx", protest::Spec(2049, 160, 120));
    protest::Pool();
    {
        ImageRef ref(new ProImage(FilePathSpec(path), ProImage::Wren4));
        auto* image = static_cast<ProImage*>(ref.Get());
        ASSERT_EQ(image->Open(), 0);
        EXPECT_TRUE(image->CanSaveProcessParams());
        ImageProcessParam p = *image->GetProcessParams();
        p.rotation = 90.0f;
        image->SetProcessParams(p);
        ASSERT_NO_THROW(image->WriteAllMetaDataToFile());
    }
    ImageRef ref(new ProImage(FilePathSpec(path), ProImage::Wren4));
    auto* again = static_cast<ProImage*>(ref.Get());
    ASSERT_EQ(again->Open(), 0);
    EXPECT_EQ(again->GetProcessParams()->rotation, 90.0f);
}

} // namespace
