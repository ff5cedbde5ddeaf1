// The camera's white-balance file written from a raw image of the newest
// models: the driver's bytes under a name the camera reads, an existing file
// replaced only by a complete new one, and the refusals with their codes.
#include "ProTestSupport.h"

#include "ImageRef.h"
#include "NbErrorCodes.h"
#include "YlmErrp.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace NimbalCore;
namespace fs = std::filesystem;

// The fixture sets this attribute to DriverBytes() or drops it, which is how a test chooses
// between a driver that has the file's bytes and one that has none.
constexpr int32_t kWhiteBalanceFileAttribute = 1845;

// Rebuilt on each call, so the block in the raw file and the bytes expected in the written one
// match without shared state. Byte 0 is 3, byte 36 is 255 and byte 37 wraps round to 6. The length
// has to stay above the 100-byte limit used further down, or that write would not be cut short.
std::vector<uint8_t> DriverBytes() {
    std::vector<uint8_t> bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 3);
    return bytes;
}

// A file that cannot be opened reads as empty, so a missing target fails the comparison instead of
// throwing.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Outcome {
    int code = 0;
    std::string operation;
};

// Turns the thrown error into values the tests can compare; a write that throws nothing gives code
// 0 and an empty operation. An exception of another type passes through and fails the test.
Outcome Write(ProImage* image, const std::string& target) {
    try {
        image->WriteWhiteBalanceFile(FilePathSpec(target));
    } catch (const YlmErrp& e) {
        return {e.GetCode(), e.Get()->GetMessage()};
    }
    return {};
}

// Everything in the folder but the raw file: what a write left behind.
std::vector<std::string> Leftovers(const lumora::test::TempFolder& folder, const std::string& keep) {
    std::vector<std::string> names;
    // An empty keep excludes nothing more, since no entry has an empty name; the target itself
    // then counts as left behind.
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.path().filename() != "raw.zyr" && entry.path().filename() != keep)
            names.push_back(entry.path().filename().string());
    return names;
}

// A file-size limit on this process for one scope, with the signal it would
// raise ignored, so that a write past it fails part of the way.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft
        // limit again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with
        // EFBIG instead.
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }

private:
    rlimit saved_{};
    void (*handler_)(int) = nullptr;
};

class ProImageWhiteBalanceFile : public ::testing::Test {
protected:
    // Hands back the owning reference and sets image to the same object, so the plain pointer is
    // good only while the reference lives. Each call writes raw.zyr at the same path, replacing
    // the one from an earlier call.
    ImageRef Open(bool withAttribute, ProImage*& image) {
        protest::Pool();
        ZproSpec spec = protest::Spec(2048, 32, 24);
        if (withAttribute)
            spec.Set(kWhiteBalanceFileAttribute, ZproValue::Block(DriverBytes()));
        else
            spec.Drop(kWhiteBalanceFileAttribute);
        image = new ProImage(FilePathSpec(protest::WriteFile(folder_, "raw.zyr", spec)), ProImage::Wren4);
        ImageRef ref(image);
        // An ASSERT macro returns without a value and cannot stand in a function that returns an
        // ImageRef, so a failed open is recorded and the test runs on.
        EXPECT_EQ(image->Open(), 0);
        return ref;
    }

    lumora::test::TempFolder folder_;
};

// The name before the dot may have none to eight characters, and the extension counts in either
// case: ABCDEFGH.wb passes, ABCDEFGHI.wb with nine does not. The bare ".wb" is accepted although
// std::filesystem sees no extension in it, and A.wb.jpg is judged by its last extension.
TEST_F(ProImageWhiteBalanceFile, TheCameraReadsNamesOfEightCharactersAndTheExtensionWB) {
    ProImage* image = nullptr;
    ImageRef ref = Open(true, image);
    const struct {
        const char* name;
        bool accepted;
    } cases[] = {
        {"ABCDEFGH.wb", true},   {"A.WB", true},   {".wb", true},       {"studio.Wb", true},
        {"ABCDEFGHI.wb", false}, {"A.wbx", false}, {"A.wa", false},     {"A.jpg", false},
        {"A.w", false},          {"AWB", false},   {"A.wb.jpg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = folder_.file(c.name);
        const Outcome o = Write(image, target);
        if (c.accepted) {
            EXPECT_EQ(o.code, 0);
            EXPECT_EQ(ReadBytes(target), DriverBytes());
            // Removed so that the check below expects an empty list after accepted and refused
            // names alike.
            fs::remove(target);
        } else {
            EXPECT_EQ(o.code, NbErrBadFileExtension);
            EXPECT_EQ(o.operation, "ProImage::WriteWhiteBalanceFile");
        }
        EXPECT_EQ(Leftovers(folder_, ""), std::vector<std::string>());
    }
}

TEST_F(ProImageWhiteBalanceFile, AnExistingFileIsReplacedOnlyByACompleteNewOne) {
    ProImage* image = nullptr;
    ImageRef ref = Open(true, image);
    const std::string target = folder_.file("CAMERA.WB");
    const std::string old = "the camera's balance of yesterday";
    folder_.write("CAMERA.WB", old);
    ASSERT_EQ(Write(image, target).code, 0);
    EXPECT_EQ(ReadBytes(target), DriverBytes());
    EXPECT_EQ(Leftovers(folder_, "CAMERA.WB"), std::vector<std::string>());

    // Each failure answers 1724, keeps the file that was there and leaves
    // nothing else behind.
    const struct {
        const char* name;
        std::function<Outcome(ProImage*)> write;
    } failures[] = {
        {"a disk that takes only part of the file",
         [&](ProImage* im) {
             // Of the 4096 bytes only 100 fit. The limit covers the whole process, so it has to
             // end with this lambda, before the next round writes and reads files again.
             FileSizeLimit limit(100);
             return Write(im, target);
         }},
        {"a driver without a white-balance file",
         [&](ProImage*) {
             ProImage* bare = nullptr;
             // The image passed in is not used here; held keeps the bare one alive until Write has
             // returned.
             ImageRef held = Open(false, bare);
             return Write(bare, target);
         }},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        // Put back each round, because the successful write above left the driver's bytes in the
        // target.
        folder_.write("CAMERA.WB", old);
        const Outcome o = f.write(image);
        EXPECT_EQ(o.code, NbErrWhiteBalanceFileFailed);
        EXPECT_EQ(o.operation, "ProImage::WriteWhiteBalanceFile");
        const std::vector<uint8_t> kept = ReadBytes(target);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), old);
        EXPECT_EQ(Leftovers(folder_, "CAMERA.WB"), std::vector<std::string>());
    }

    // Targets that cannot take the file.
    fs::create_directory(folder_.file("FOLDER.WB"));
    EXPECT_EQ(Write(image, folder_.file("FOLDER.WB")).code, NbErrWhiteBalanceFileFailed);
    EXPECT_TRUE(fs::is_directory(folder_.file("FOLDER.WB")));
    // The parent folder does not exist, and the write must not create it.
    EXPECT_EQ(Write(image, folder_.file("gone/CAMERA.WB")).code, NbErrWhiteBalanceFileFailed);
    EXPECT_FALSE(fs::exists(folder_.file("gone")));
}

// Says no to a white-balance file, as a kind does for the balance in force.
class RefusingImage : public ProImage {
public:
    using ProImage::ProImage;
    bool CanWhiteBalanceFileBeSaved(int* reason) override {
        if (reason) *reason = 0;
        return false;
    }
};

// Write has to open the closed image itself and leave it open, with the closable flag as it was.
// Both values are tried, so a write that simply forced the flag one way would fail one of the
// rounds.
TEST_F(ProImageWhiteBalanceFile, AClosedImageOpensForTheWriteAndKeepsItsClosableFlag) {
    ProImage* image = nullptr;
    ImageRef ref = Open(true, image);
    for (bool closable : {true, false}) {
        SCOPED_TRACE(closable);
        image->Close();
        image->SetClosable(closable);
        const std::string target = folder_.file(closable ? "A.WB" : "B.WB");
        EXPECT_EQ(Write(image, target).code, 0);
        EXPECT_TRUE(image->IsOpen());
        EXPECT_EQ(image->IsClosable(), closable);
        EXPECT_EQ(ReadBytes(target), DriverBytes());
    }

    // An image that refuses, and one whose file can no longer be opened.
    auto* refusing = new RefusingImage(image->GetFilePathSpec(), ProImage::Wren4);
    ImageRef heldRefusing(refusing);
    ASSERT_EQ(refusing->Open(), 0);
    const Outcome refused = Write(refusing, folder_.file("C.WB"));
    EXPECT_EQ(refused.code, NbErrWhiteBalanceUnavailable);
    EXPECT_EQ(refused.operation, "ProImage::WriteWhiteBalanceFile");
    EXPECT_TRUE(refusing->IsClosable());

    // Closed first, so that the write has to open the file again and meets its absence. The flag
    // must come through this failure too.
    image->Close();
    image->SetClosable(true);
    fs::remove(image->GetFilePathSpec().GetPath());
    EXPECT_EQ(Write(image, folder_.file("D.WB")).code, NbErrImageFileOpenFailed);
    EXPECT_TRUE(image->IsClosable());
    EXPECT_FALSE(fs::exists(folder_.file("C.WB")));
    EXPECT_FALSE(fs::exists(folder_.file("D.WB")));
}

} // namespace
