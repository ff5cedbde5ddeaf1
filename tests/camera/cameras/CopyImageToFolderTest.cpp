// Copying images (and their sounds) out of folder cameras: the progress each
// variant reports, the dry run, targets that exist, cancelling, and where the
// copies go.
#include "FolderScanCamera.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "FileTimes.h"
#include "RegisteredFolderCamera.h"
#include "TempFolder.h"
#include "VqSession.h"

using namespace lumora::vq;
namespace fs = std::filesystem;

namespace {

using Calls = std::vector<std::pair<int32_t, int32_t>>; // phase, percent

// Record finds its list through this pointer. Copy aims it at a local vector just before the
// camera call and clears it afterwards, so Record must not run outside a Copy.
Calls* gCalls = nullptr;
int32_t gStopAtStep = -1; // answer 0 at this phase-1 call

int32_t Record(int32_t phase, int32_t percent, int32_t, int32_t) {
    gCalls->push_back({phase, percent});
    // Counts down on phase-1 calls: 0 stops at the first, 1 at the second. After the stop the
    // counter rests at -1, which means no stop, so it has to be set again before another copy that
    // should be cancelled.
    if (phase == 1 && gStopAtStep >= 0 && --gStopAtStep < 0) return 0;
    return 1;
}

// Writes whole 64 KiB blocks and a shorter last one: 300000 bytes are four blocks of 65536 and one
// of 37856.
void Write(const fs::path& file, size_t bytes) {
    std::ofstream out(file, std::ios::binary);
    std::string chunk(65536, '\0');
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = char(i * 7);
    for (size_t done = 0; done < bytes; done += chunk.size())
        out.write(chunk.data(), std::streamsize(std::min(chunk.size(), bytes - done)));
}

// The path is cut to fit the record and always ends in a zero byte.
VqPathRecord Path(const fs::path& p) {
    VqPathRecord r{};
    std::snprintf(r.path, sizeof r.path, "%s", p.c_str());
    return r;
}

// A file that cannot be opened reads as empty, so a missing copy differs from a source that has
// bytes.
bool SameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(x), {}) == std::string(std::istreambuf_iterator<char>(y), {});
}

// The earlier of a file's creation and last write, on the clock of
// std::filesystem's stamps.
fs::file_time_type SourceStamp(const fs::path& file) {
    lumora::FileTimes::Times t;
    uint32_t error = 0;
    EXPECT_TRUE(lumora::FileTimes::get(file.string(), t, error)) << error;
    const fs::file_time_type written = fs::last_write_time(file);
    // Only the difference between the two stamps is taken from the system's times, since the
    // filesystem clock may count from another epoch. A file written 10 s after its creation gives
    // 10 s here, which is taken off its last-write time; a difference of zero or less leaves that
    // time as it is.
    const auto earlier = std::chrono::seconds(t.lastWrite.tv_sec - t.creation.tv_sec) +
                         std::chrono::nanoseconds(t.lastWrite.tv_nsec - t.creation.tv_nsec);
    return earlier.count() > 0 ? written - std::chrono::duration_cast<fs::file_time_type::duration>(earlier) : written;
}

// Copies from in_ to out_ through one camera at a time. A test fills in_ first, then calls Camera,
// which opens that folder, and then Copy, which checks the status and returns the progress calls
// in order.
class CopyImageToFolderTest : public ::testing::Test {
protected:
    // Calls of one copy; streamed through the camera's byte reading or
    // through the file system.
    Calls Copy(bool streamed, const fs::path& destination, uint32_t expected, const char* name = nullptr,
               uint8_t flags = 0) {
        Calls calls;
        gCalls = &calls;
        ProgressRecord progress{Record, 0};
        const VqPathRecord to = Path(destination);
        FolderScanCamera* c = camera_->camera;
        // The qualified name bypasses virtual dispatch and runs the base class's streamed copy on
        // the same object; the plain call runs the copy that goes through the file system.
        const VqStatus status = streamed ? c->FolderCamera::CopyImageToFolder(0, &to, name, flags, &progress)
                                         : c->CopyImageToFolder(0, &to, name, flags, &progress);
        EXPECT_EQ(status, expected);
        gCalls = nullptr;
        return calls;
    }
    void Camera(uint32_t type) {
        // Destroys the previous camera before another one opens the same folder; assigning alone
        // would build the new one first.
        camera_.reset();
        camera_ = std::make_unique<RegisteredFolderCamera>(in_.path().string(), type);
        ASSERT_EQ(camera_->openStatus, 0u);
    }
    // Also clears a stop that was never reached, so that it cannot cancel a copy in a later test.
    void TearDown() override {
        camera_.reset();
        gStopAtStep = -1;
    }

    // Members are destroyed in reverse order: the camera before the session closes the driver, and
    // the folders last.
    lumora::test::TempFolder in_, out_;
    VqSession session_;
    std::unique_ptr<RegisteredFolderCamera> camera_;
};

TEST_F(CopyImageToFolderTest, ProgressOfEachVariant) {
    Write(in_.path() / "a.tif", 300000);
    // Written again well after it was made, as a busy machine may take its
    // time between the two: the copy keeps the earlier of the two stamps.
    fs::last_write_time(in_.path() / "a.tif", fs::file_time_type::clock::now() + std::chrono::seconds(10));
    const auto made = SourceStamp(in_.path() / "a.tif");
    struct Row {
        const char* what;
        uint32_t cameraType;
        bool streamed;
        Calls calls;
    };
    // The percentages are rounded down. With small chunks, one of about 102,400 bytes is 34
    // percent of 300000 and two are 68; the rest is reported by the closing phase-2 call, not by a
    // phase-1 call of its own.
    const Row rows[] = {
        {"large chunks", 3, true, {{0, 0}, {1, 77}, {2, 100}}},
        {"small chunks", 0, true, {{0, 0}, {1, 34}, {1, 68}, {2, 100}}},
        {"through the file system", 0, false, {{0, 0}, {2, 100}}},
    };
    for (const Row& r : rows) {
        Camera(r.cameraType);
        // A target left by the previous row would make this copy fail.
        fs::remove(out_.path() / "a.tif");
        EXPECT_EQ(Copy(r.streamed, out_.path(), 0), r.calls) << r.what;
        EXPECT_TRUE(SameBytes(in_.path() / "a.tif", out_.path() / "a.tif")) << r.what;
        // Stamped to the two seconds the camera's DOS stamp keeps.
        const auto gap = made - fs::last_write_time(out_.path() / "a.tif");
        // The copy's stamp is rounded down, never up: a source made at 10:00:05.3 gives 10:00:04,
        // a gap of 1.3 s.
        EXPECT_GE(gap.count(), 0) << r.what;
        EXPECT_LT(gap, std::chrono::seconds(2)) << r.what;
    }
}

TEST_F(CopyImageToFolderTest, LargeFilesReportProgressThatOnlyRisesAndEndsAtAHundred) {
    Write(in_.path() / "big.tif", 50u << 20);
    Camera(0);
    for (bool streamed : {true, false}) {
        fs::remove(out_.path() / "big.tif");
        const Calls calls = Copy(streamed, out_.path(), 0);
        ASSERT_GE(calls.size(), 3u) << streamed;
        EXPECT_EQ(calls.front(), std::make_pair(0, 0));
        EXPECT_EQ(calls.back(), std::make_pair(2, 100));
        // Leaves out the opening and closing calls, which were checked above. Phase 1 has to stay
        // below 100, as that figure belongs to the closing call.
        for (size_t i = 1; i + 1 < calls.size(); ++i) {
            EXPECT_EQ(calls[i].first, 1);
            EXPECT_GE(calls[i].second, calls[i - 1].second) << streamed << " call " << i;
            EXPECT_LT(calls[i].second, 100);
        }
        EXPECT_EQ(fs::file_size(out_.path() / "big.tif"), 50u << 20);
    }
}

TEST_F(CopyImageToFolderTest, DryRunExistingTargetsAndCancelLeaveFilesAlone) {
    // More than one chunk of either variant.
    Write(in_.path() / "a.tif", 2000000);
    Camera(0);
    // The dry run reads and writes nothing.
    const Calls dry = Copy(true, "NULL", 0);
    EXPECT_EQ(dry.front(), std::make_pair(0, 0));
    EXPECT_EQ(dry.back(), std::make_pair(2, 100));
    // Taken as an ordinary path, the word would name something in the working directory, so
    // nothing may appear there.
    EXPECT_FALSE(fs::exists("NULL"));
    // A target that exists is never replaced.
    std::ofstream(out_.path() / "a.tif") << "mine";
    for (bool streamed : {true, false}) {
        Copy(streamed, out_.path(), 80);
        EXPECT_EQ(fs::file_size(out_.path() / "a.tif"), 4u) << streamed;
    }
    // Otherwise the existing target, not the stop, would end the copies below.
    fs::remove(out_.path() / "a.tif");
    // Stopped at the first step: no half copy stays, the source does.
    for (bool streamed : {true, false}) {
        // Set for both variants, because the first cancelled copy uses the countdown up. The file
        // must be big enough for at least one phase-1 call.
        gStopAtStep = 0;
        Copy(streamed, out_.path(), VQ_ERR_CANCELLED);
        EXPECT_FALSE(fs::exists(out_.path() / "a.tif")) << streamed;
        EXPECT_EQ(fs::file_size(in_.path() / "a.tif"), 2000000u) << streamed;
    }
}

TEST_F(CopyImageToFolderTest, TargetsAndSoundsThroughTheFileSystem) {
    Write(in_.path() / "a.tif", 1000);
    Write(in_.path() / "a0001.wav", 100);
    Camera(0);
    const VqPathRecord toFile = Path(out_.path() / "b.TIF");
    // The last part of the path is no existing folder, so it becomes the copy's name. Flag 1
    // brings the sound along, which keeps its own name.
    EXPECT_EQ(camera_->camera->CopyImageFileToFolder(0, &toFile, nullptr, 1), 0u);
    EXPECT_TRUE(SameBytes(in_.path() / "a.tif", out_.path() / "b.TIF"));
    EXPECT_TRUE(SameBytes(in_.path() / "a0001.wav", out_.path() / "a0001.wav"));

    // A fresh folder, since out_ already holds a copy of the sound.
    lumora::test::TempFolder second;
    const VqPathRecord toFolder = Path(second.path());
    // Index -1 looks the image up by name, ignoring case. The copy is named after the entry found,
    // a.tif, and not after the spelling asked for.
    EXPECT_EQ(camera_->camera->CopyImageToFolder(-1, &toFolder, "A.TIF", 1, nullptr), 0u);
    EXPECT_TRUE(SameBytes(in_.path() / "a.tif", second.path() / "a.tif"));
    EXPECT_TRUE(SameBytes(in_.path() / "a0001.wav", second.path() / "a0001.wav"));
    // Look-up failures.
    EXPECT_EQ(camera_->camera->CopyImageToFolder(-1, &toFolder, nullptr, 0, nullptr), VQ_ERR_NULL_NAME);
    EXPECT_EQ(camera_->camera->CopyImageToFolder(-1, &toFolder, "", 0, nullptr), VQ_ERR_NAME_REQUIRED);
    EXPECT_EQ(camera_->camera->CopyImageToFolder(-1, &toFolder, "x.tif", 0, nullptr), VQ_ERR_ENTRY_NOT_FOUND);
    EXPECT_EQ(camera_->camera->CopyImageToFolder(3, &toFolder, nullptr, 0, nullptr), VQ_ERR_ENTRY_NOT_FOUND);
    // The index is valid here; the missing destination alone makes the call fail.
    EXPECT_EQ(camera_->camera->CopyImageToFolder(0, nullptr, nullptr, 0, nullptr), VQ_ERR_NO_ENTRY_LIST);
}

TEST_F(CopyImageToFolderTest, StreamedCopyWithSoundsAndANewName) {
    Write(in_.path() / "a.tif", 5000);
    Write(in_.path() / "a0001.wav", 100);
    Camera(0);
    // With an index that selects the image, the name says what the copy is to be called; the sound
    // is not renamed.
    const Calls calls = Copy(true, out_.path(), 0, "c.tif", 1);
    EXPECT_TRUE(SameBytes(in_.path() / "a.tif", out_.path() / "c.tif"));
    EXPECT_TRUE(SameBytes(in_.path() / "a0001.wav", out_.path() / "a0001.wav"));
    // The sound counts in the percentage: the image alone is 98 of 100.
    EXPECT_EQ(calls, (Calls{{0, 0}, {1, 98}, {2, 100}}));
}

} // namespace
