// Failures of a JPEG export: whatever stops it (a cancel, the compressor, the
// temporary folder, the target's folder or file, a write that fails half-way)
// leaves no file behind, neither the target nor the compressed stream, keeps
// an existing target byte for byte and gives the caller's array back as it
// was. Exports in two processes at once do not meet in the temporary folder.
#include "File.h"
#include "JPEGCompressor.h"
#include "JpegExportSupport.h"
#include "NbErrorCodes.h"

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace NimbalCore;
using namespace jpegtest;
using exporttest::ReadBytes;
namespace fs = std::filesystem;

namespace {

// Refuses to go on once the image's n-th render has started.
class CancelAtRender : public ProgressCB {
public:
    // The limit counts from the renders the image has made by now, so build this after other work
    // on the image. With 5 renders made and a render of 2 the limit is 7: Progress agrees at 5 and
    // 6 and refuses at 7.
    CancelAtRender(coretest::FakeImage* image, int render) : image_(image), render_(image->renders + render) {}
    bool Progress(int) override { return image_->renders < render_; }

private:
    coretest::FakeImage* image_;
    int render_;
};

// A stream that takes a number of bytes and then writes short.
class ShortStream : public File {
public:
    ShortStream(const FilePathSpec& path, uint64_t limit) : File(path), limit_(limit) {}
    // Passes the part that still fits on to the file, so the failure leaves real bytes behind to
    // clean up. With a limit of 150000 and 149000 written, a request for 2000 single bytes writes
    // 1000 and returns 1000. written_ never passes limit_, so the subtraction cannot wrap, and
    // once the limit is reached further data gets a count of 0.
    size_t Write(const void* buffer, size_t size, size_t count) override {
        const uint64_t bytes = uint64_t(size) * count;
        if (written_ + bytes > limit_) {
            const size_t part = size_t(limit_ - written_);
            File::Write(buffer, 1, part);
            written_ = limit_;
            return part / (size ? size : 1);
        }
        written_ += bytes;
        return File::Write(buffer, size, count);
    }

private:
    uint64_t limit_, written_ = 0;
};

// Short writes on the compressed stream's file or on the target's.
class ShortExport : public ExportJPEGImage {
public:
    // temporary picks the victim: true cuts the compressed stream in the temporary folder, false
    // cuts the target. The other stream is a normal one, so a failure can be pinned to one of the
    // two.
    ShortExport(ImageRendering& r, const FilePathSpec& t, ExportImageArray* a, bool temporary, uint64_t limit)
        : ExportJPEGImage(r, t, a), temporary_(temporary), limit_(limit) {}

protected:
    std::unique_ptr<File> MakeOutputStream(const FilePathSpec& path) override {
        // rfind from position 0 can match only at the start, which makes this a prefix test. The
        // targets in these tests are called out.jpg and so do not match.
        const bool isTemporary = path.GetFileName().rfind("Lumora", 0) == 0;
        if (isTemporary == temporary_) return std::unique_ptr<File>(new ShortStream(path, limit_));
        return ExportJPEGImage::MakeOutputStream(path);
    }

private:
    bool temporary_;
    uint64_t limit_;
};

// Points TMPDIR at a folder of its own for each test, so that listing that folder shows just what
// the exports left there. The variable belongs to the whole process and has to be put back.
class ExportJPEGFailuresTest : public JpegExportTest {
protected:
    void SetUp() override {
        JpegExportTest::SetUp();
        // The value is copied before setenv runs, since setenv may invalidate the pointer getenv
        // returned. The flag keeps an unset variable apart from an empty one, so that TearDown can
        // unset it again.
        const char* before = std::getenv("TMPDIR");
        hadTmp_ = before != nullptr;
        if (before) tmpBefore_ = before;
        ::setenv("TMPDIR", tmp_.path().c_str(), 1);
    }
    void TearDown() override {
        if (hadTmp_)
            ::setenv("TMPDIR", tmpBefore_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        JpegExportTest::TearDown();
    }

    TempFolder tmp_;
    bool hadTmp_ = false;
    std::string tmpBefore_;
};

} // namespace

// Each case breaks one thing, runs the export, undoes the breakage and then checks the same
// promises. The name is the trace label and also selects the setup, so renaming a case here means
// changing the comparisons below as well.
TEST_F(ExportJPEGFailuresTest, AFailedExportLeavesNothingAndKeepsTheExistingTarget) {
    // Permission bits do not stop the superuser, so the two cases built on them would export
    // successfully and fail the test.
    const bool root = ::geteuid() == 0;
    // rendersNothing marks failures that must show before the first strip is rendered. existing
    // says whether a target file is there beforehand, which also decides what the folder must hold
    // afterwards.
    const struct {
        const char* name;
        int code;
        bool rendersNothing, needsNonRoot, existing;
    } cases[] = {
        {"cancel in the first strip", NbErrRenderCancelled, false, false, true},
        {"cancel in the second strip", NbErrRenderCancelled, false, false, true},
        {"a compressor that refuses the size", JPEGCompressor::BadGeometry, true, false, true},
        {"a temporary folder that is not there", NbErrFileOpenFailed, true, false, true},
        {"a target folder that cannot be written", NbErrFileOpenFailed, true, true, true},
        {"a read-only target", NbErrFileOpenFailed, true, true, true},
        {"a missing target folder", NbErrFileOpenFailed, true, false, false},
        {"a compressed stream that fails half-way", JPEGCompressor::SinkWriteFailed, false, false, true},
        {"a target that fails half-way", ExportJPEGImage::kShortTransfer, false, false, true},
        {"a file-size limit", NbErrFileTooLarge, false, false, true},
        {"a colour mode the array does not render", NbErrRenderFailed, true, false, true},
    };
    const std::string previous = "the photographer's earlier file";
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && root) continue; // the superuser may write anywhere
        const std::string name = c.name;
        // Two strips, or a stream of megabytes, where the case needs them.
        const bool large = name == "cancel in the second strip" || name == "a compressed stream that fails half-way" ||
                           name == "a target that fails half-way" || name == "a file-size limit";
        PresetImage* fake = name == "a compressor that refuses the size" ? MakeImage(18001, 4)
                            : large                                      ? MakeImage(3200, 2400)
                                                                         : MakeImage(400, 300);
        // A folder for each case keeps the listing at the end free of files from earlier cases.
        const fs::path dir = folder_.path() / ("case" + std::to_string(index++));
        fs::create_directories(dir);
        std::string target = (dir / "out.jpg").string();
        if (c.existing) {
            std::ofstream(target, std::ios::binary) << previous;
            ::chmod(target.c_str(), 0640);
        } else {
            // The parent folder gone is not created, and the listing below must come out empty, so
            // the export may not create it either.
            target = (dir / "gone/out.jpg").string();
        }
        // Permissions are taken away after the earlier file has been written, as the setup itself
        // could not create it otherwise.
        if (name == "a read-only target") ::chmod(target.c_str(), 0444);
        if (name == "a target folder that cannot be written") ::chmod(dir.c_str(), 0555);
        if (name == "a temporary folder that is not there") ::setenv("TMPDIR", (tmp_.path() / "gone").c_str(), 1);
        // Taken after the chmod calls, so a target made read-only has to come out as 0444 and the
        // others as 0640. For a missing target stat fails and the zeroed struct is not compared.
        struct stat before {};
        ::stat(target.c_str(), &before);

        JpegSetup s;
        if (name == "a colour mode the array does not render") s.colorMode = ImageProcessParam::ColorModeFileProfile;
        // Both count from this image's present renders, and only the one hooked into s.progress is
        // asked. They live until the end of the pass because the setup keeps just a pointer.
        CancelAtRender first(fake, 1), second(fake, 2);
        if (name == "cancel in the first strip") s.progress = &first;
        if (name == "cancel in the second strip") s.progress = &second;
        // The caller's array as it was handed over, to be given back so.
        array_.SetPixelType(PixelArray::RGB);
        // Two bytes per sample is not what an eight-bit JPEG needs, so an export that forgets to
        // restore the array shows up in the checks below.
        array_.SetChannels(3);
        array_.SetBytesPerSample(2);
        rlimit oldLimit{};
        // By default, writing past the limit raises SIGXFSZ and ends the process. With the signal
        // ignored the write fails with an error instead, which the export can report.
        if (name == "a file-size limit") {
            ::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &oldLimit);
            // Only the soft limit is lowered. An ordinary process may raise it again up to the
            // hard limit, which it could not do had the hard limit been lowered too.
            rlimit small = oldLimit;
            small.rlim_cur = 600000;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        // Read before the rendering and the exporter are built, so a render started by either
        // constructor would count as well.
        const int rendersBefore = fake->renders;
        ImageRendering rendering(hold_, Params(fake, s));
        std::unique_ptr<ExportJPEGImage> e;
        if (name == "a compressed stream that fails half-way")
            e.reset(new ShortExport(rendering, FilePathSpec(target), &array_, true, 500000));
        else if (name == "a target that fails half-way")
            e.reset(new ShortExport(rendering, FilePathSpec(target), &array_, false, 150000));
        else
            e.reset(new ExportJPEGImage(rendering, FilePathSpec(target), &array_));
        const Outcome o = Run(*e, s);
        // The limit holds for the whole process, so it is lifted right after the run. The folder's
        // mode and TMPDIR follow before any check, so that the next case starts from a working
        // setup.
        if (name == "a file-size limit") ::setrlimit(RLIMIT_FSIZE, &oldLimit);
        ::chmod(dir.c_str(), 0755);
        ::setenv("TMPDIR", tmp_.path().c_str(), 1);

        EXPECT_EQ(o.code, c.code);
        // A cancel is exempt from naming an operation, and an empty name is accepted. Any other
        // name must be that of SaveFile.
        if (o.code != NbErrRenderCancelled && !o.operation.empty()) {
            EXPECT_EQ(o.operation, "ExportJPEGImage::SaveFile");
        }
        if (c.rendersNothing) {
            EXPECT_EQ(fake->renders, rendersBefore);
        }
        // Exactly two renders show that the image did need a second strip and that the cancel
        // stopped the export there.
        if (name == "cancel in the second strip") {
            EXPECT_EQ(fake->renders - rendersBefore, 2);
        }
        EXPECT_EQ(array_.GetPixelType(), PixelArray::RGB);
        EXPECT_EQ(array_.GetChannels(), 3);
        EXPECT_EQ(array_.GetBytesPerSample(), 2);
        // Nothing of the export is left, beside the target or in the temporary folder.
        std::vector<std::string> names;
        // The order of a directory iterator is unspecified, but with at most one name expected no
        // sorting is needed.
        for (const auto& f : fs::directory_iterator(dir)) names.push_back(f.path().filename().string());
        EXPECT_EQ(names, c.existing ? std::vector<std::string>{"out.jpg"} : std::vector<std::string>{});
        EXPECT_EQ(tmp_.List(), std::vector<std::string>());
        if (c.existing) {
            const std::vector<uint8_t> now = ReadBytes(target);
            EXPECT_EQ(std::string(now.begin(), now.end()), previous);
            struct stat after {};
            ::stat(target.c_str(), &after);
            // st_mode holds the file type along with the permissions, so a target swapped for
            // another kind of file would fail too.
            EXPECT_EQ(after.st_mode, before.st_mode);
        }
    }
    // The array is shared by the whole test and the cases left it at two bytes per sample.
    array_.SetBytesPerSample(1);

    // A successful export replaces the existing file, with the mode of a
    // plain create, and leaves nothing else.
    PresetImage* fake = MakeImage(300, 200);
    const std::string target = folder_ / "replaced.jpg";
    std::ofstream(target, std::ios::binary) << previous;
    ::chmod(target.c_str(), 0600);
    ASSERT_EQ(Export(fake, target, JpegSetup()).code, 0);
    struct stat st {};
    ::stat(target.c_str(), &st);
    // A plain create asks for 0666 and a umask of 022 leaves 0644, so this expects that umask.
    // Seeing 0600 here would mean the old file's mode was carried over.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_TRUE(Decode(ReadBytes(target)).ok);
    EXPECT_EQ(tmp_.List(), std::vector<std::string>());
}

TEST_F(ExportJPEGFailuresTest, TwoProcessesExportAtOnceAndAPlantedLinkIsNotFollowed) {
    // A link under the name every export once shared, pointing at a file
    // that must not change.
    const std::string victim = folder_ / "victim.txt";
    std::ofstream(victim) << "not yours";
    ASSERT_EQ(::symlink(victim.c_str(), (tmp_.path() / "Lumora.tmp").c_str()), 0);

    MakeImage(1200, 900);
    // The pipe is a starting gate. A read on it returns only when every copy of the write end is
    // closed, so each child closes its own copy first and the parent closes the last one after
    // both forks.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            ::close(gate[1]);
            char c;
            (void)!::read(gate[0], &c, 1); // both start when the gate closes
            // Each child builds its own image, rendering and array from the same pattern. The two
            // share the folders but no objects, and their files must come out equal.
            auto* fake = new PresetImage(folder_ / "source.tif", 1200, 900);
            ImageRef image(fake);
            fake->FillPattern();
            fake->colorModes = {ImageProcessParam::ColorModeColor, ImageProcessParam::ColorModeLinear,
                                ImageProcessParam::ColorModeGrayscale};
            ImageProcessParam p;
            p.colorMode = ImageProcessParam::ColorModeLinear;
            p.crop = fake->GetImageRect();
            ImageRendering rendering(image, p);
            ExportImageArray array;
            ExportJPEGImage e(rendering, FilePathSpec(folder_ / ("out" + std::to_string(i) + ".jpg")), &array);
            // The child must not return into the test framework, where it would go on with the
            // parent's tests and clean up the shared folders. Exceptions therefore become exit
            // code 1, and _exit skips destructors and exit handlers.
            int code = 0;
            try {
                e.SaveFile();
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t child : children) {
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // WIFEXITED also rejects a child that died from a signal, for which WEXITSTATUS means
        // nothing.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // Had the two shared one compressed stream, their bytes would have mixed. Decoding one file
    // and comparing it with the other covers both.
    const std::vector<uint8_t> a = ReadBytes(folder_ / "out0.jpg"), b = ReadBytes(folder_ / "out1.jpg");
    const Decoded d = Decode(a);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 1200);
    EXPECT_EQ(a, b);
    // The link has to be there still, as a link and not replaced by a regular file, and the nine
    // bytes behind it must be unchanged.
    EXPECT_EQ(tmp_.List(), std::vector<std::string>{"Lumora.tmp"});
    EXPECT_TRUE(fs::is_symlink(tmp_.path() / "Lumora.tmp"));
    EXPECT_EQ(ReadBytes(victim), (std::vector<uint8_t>{'n', 'o', 't', ' ', 'y', 'o', 'u', 'r', 's'}));
}
