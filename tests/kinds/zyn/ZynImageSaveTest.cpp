// Saving the older raw files: parameters, tag, IPTC record and annotation
// written into the file and read by a new process, the file kinds and files
// that refuse, and the camera's white-balance file.
#include "ZynTestSupport.h"

#include "ImageChangeCB.h"
#include "ImageWerks.h"
#include "NbErrorCodes.h"
#include "YlmErrp.h"
#include "ZynImage.h"
#include "ZyrCameraFile.h"

#include "ScopeGuard.h"
#include "ScratchMount.h"
#include "ZynRefusedWrite.h"
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace NimbalCore;
using namespace zyntest;
using factorytest::KindsScope;

using lumora::test::RunCommand;

// What coreclient prints, run as a new process (its errors too).
std::string Coreclient(const std::string& arguments) {
    return RunCommand(std::string(LUMORA_BIN_DIR) + "/coreclient " + arguments + " 2>&1");
}

// The camera interface opened for calls made straight to it.
struct InterfaceOpen {
    InterfaceOpen() {
        SdkVersionRecord version = VQ_SDK_VERSION_RECORD_INIT;
        VqOpenDriver(&version, VQ_OPEN_NO_FIREWIRE);
    }
    ~InterfaceOpen() { VqCloseDriver(); }
};

// The sensor data as the file holds it: where the interface says it lies,
// two bytes a sample.
std::string SensorBytes(const std::string& path, uint32_t width, uint32_t height) {
    InterfaceOpen open;
    ImageInfoRecord info{};
    EXPECT_EQ(VqOpenImageFile(path.c_str(), &info), 0u);
    VqLayoutRecord layout{};
    VqGetHidden(&info, 16, &layout);
    VqCloseImage(&info);
    EXPECT_NE(layout.dataOffset, 0u);
    return ReadAll(path).substr(layout.dataOffset, size_t(width) * height * 2);
}

// An ".ipt" record file: the version dataset, then one caption.
std::string WriteIpt(const lumora::test::TempFolder& folder, const std::string& name, const std::string& caption) {
    std::string bytes = std::string("\x1C\x02\x00\x00\x02\x00\x02", 7);
    bytes += std::string("\x1C\x02\x78", 3) + char(caption.size() >> 8) + char(caption.size() & 0xFF) + caption;
    return folder.write(name, bytes);
}

struct SavedListener : ImageChangeCB {
    int saved = 0;
    void ImageFileChanged(const FilePathSpec&) override {}
    void ProcessParamsChanged(const FilePathSpec&) override {}
    void SoundsChanged(const FilePathSpec&) override {}
    void ImageSaved(const FilePathSpec&) override { ++saved; }
    void TagChanged(const FilePathSpec&) override {}
    void ImageRenamed(const FilePathSpec&, const FilePathSpec&) override {}
};

TEST(ZynImageSaveTest, SavedSettingsAndMetadataAreWhatANewProcessReads) {
    lumora::test::TempFolder folder;
    // A file with a record already: the interface writes a new one in its
    // place (it does not add a directory entry).
    ZyrSampleOptions o = FixtureOptions(Fixture::Family1);
    o.iptc = true;
    const std::string path = WriteRaw(folder, "SAVE.ZYR", o, Looks(2));
    const std::string ipt = WriteIpt(folder, "caption.ipt", "Harbour at dawn");
    const std::string sensorBefore = SensorBytes(path, 132, 100);
    {
        KindsScope scope;
        ImageRef image = OpenFile(path);
        ZynImage* zyn = Zyn(image);
        ASSERT_TRUE(zyn);
        ImageProcessParam p = *zyn->GetProcessParams();
        p.exposureCompensation = 1.0f;
        p.rotation = 90.0f;
        p.crop = NbRect(8, 4, 71, 51);
        p.sharpenAmount = 12;
        p.sharpenRadius = 15;
        p.sharpenThreshold = 4;
        ASSERT_EQ(zyn->ValidateProcessParams(p), ImageProcessParam::Valid);
        zyn->SetProcessParams(p);
        EXPECT_TRUE(zyn->SetTagged(false));
        IPTCNAARecord2 record;
        ASSERT_TRUE(record.ReadFromFile(FilePathSpec(ipt)));
        EXPECT_TRUE(zyn->SetIPTCRecord(record));
        zyn->SetAnnotation("Quay, north side");
        SavedListener listener;
        zyn->AddImageChangeCB(&listener);
        ASSERT_EQ(CodeOf([&] { zyn->WriteAllMetaDataToFile(); }), 0);
        zyn->RemoveImageChangeCB(&listener);
        EXPECT_FALSE(zyn->IsModified());
        EXPECT_EQ(listener.saved, 1);
    }

    const std::string params = Coreclient("params " + path);
    EXPECT_NE(params.find("\"current\": {\"validation\": 0"), std::string::npos) << params;
    EXPECT_NE(params.find("\"exposure\": 1,"), std::string::npos) << params;
    EXPECT_NE(params.find("\"sharpening\": [0, 12, 15, 4]"), std::string::npos) << params;
    EXPECT_NE(params.find("\"rotation\": 90, \"crop\": [8, 4, 71, 51]"), std::string::npos) << params;
    const std::string opened = Coreclient("open " + path);
    EXPECT_NE(opened.find("\"tagged\": false"), std::string::npos) << opened;
    EXPECT_NE(opened.find("\"annotation\": \"Quay, north side\""), std::string::npos) << opened;
    const std::string iptc = RunCommand("exiftool -q -q -s -IPTC:all " + path);
    EXPECT_NE(iptc.find("ApplicationRecordVersion"), std::string::npos) << iptc;
    EXPECT_NE(iptc.find("Caption-Abstract                : Harbour at dawn"), std::string::npos) << iptc;
    EXPECT_EQ(SensorBytes(path, 132, 100), sensorBefore);
}

TEST(ZynImageSaveTest, TheIptcRecordIsWrittenOnlyWhenChangedAndWritable) {
    lumora::test::TempFolder folder;
    ZyrSampleOptions o = FixtureOptions(Fixture::Family1);
    o.iptc = true;
    const std::string path = WriteRaw(folder, "IPTC.ZYR", o);
    const std::string ipt = WriteIpt(folder, "new.ipt", "Second caption");
    const std::string original = RunCommand("exiftool -q -q -s -s -s -IPTC:Caption-Abstract " + path);
    ASSERT_FALSE(original.empty());
    auto caption = [&] { return RunCommand("exiftool -q -q -s -s -s -IPTC:Caption-Abstract " + path); };

    KindsScope scope;
    ImageRef image = OpenFile(path);
    ZynImage* zyn = Zyn(image);
    ASSERT_TRUE(zyn);
    // A record changed in place but never handed to the image is not a
    // change: the file keeps its own.
    const std::string edited = "Not to be saved";
    zyn->GetIPTCRecord()->AddDataset(5, reinterpret_cast<const uint8_t*>(edited.data()), uint32_t(edited.size()));
    ASSERT_EQ(CodeOf([&] { zyn->WriteAllMetaDataToFile(); }), 0);
    EXPECT_EQ(caption(), original);

    // The interface keeps the file's block unwritten (flag bit 0): the new
    // record waits, still marked changed, and goes in with the next save
    // once the interface writes again.
    ImageInfoRecord info = zyn->GetInfoRecord();
    union {
        uint32_t words[6];
        VqIptcRecord iptc;
    } current{};
    ASSERT_EQ(VqGetExtension(&info, VQ_EXT_IPTC, &current), 0u);
    VqIptcRecord keep{current.iptc.length, current.iptc.data, 1};
    ASSERT_EQ(VqSetExtension(&info, VQ_EXT_IPTC, &keep, 0, 0, 0, 0), 0u);
    IPTCNAARecord2 record;
    ASSERT_TRUE(record.ReadFromFile(FilePathSpec(ipt)));
    ASSERT_TRUE(zyn->SetIPTCRecord(record));
    ASSERT_EQ(CodeOf([&] { zyn->WriteAllMetaDataToFile(); }), 0);
    EXPECT_EQ(caption(), original);
    ASSERT_EQ(VqGetExtension(&info, VQ_EXT_IPTC, &current), 0u);
    VqIptcRecord write{current.iptc.length, current.iptc.data, 0};
    ASSERT_EQ(VqSetExtension(&info, VQ_EXT_IPTC, &write, 0, 0, 0, 0), 0u);
    ASSERT_EQ(CodeOf([&] { zyn->WriteAllMetaDataToFile(); }), 0);
    EXPECT_EQ(caption(), "Second caption\n");
}

TEST(ZynImageSaveTest, AnRgbTiffKeepsNoSettingsButTakesTheMetadata) {
    lumora::test::TempFolder folder;
    ZyrCameraFileOptions o;
    o.rgbTiff = true;
    o.width = 520;
    o.height = 100;
    o.tagWord = 1;
    o.settingsData = true;
    const std::string old = "\x1C\x02\x00\x00\x02\x00\x02\x1C\x02\x78\x00\x03old";
    o.iptc.assign(old.begin(), old.end());
    const std::vector<uint8_t> bytes = ZyrCameraFile::Make(o);
    const std::string path = folder.write("RGB.TIF", std::string(bytes.begin(), bytes.end()));
    const std::string ipt = WriteIpt(folder, "c.ipt", "Tiff caption");
    {
        KindsScope scope;
        ImageRef image = OpenFile(path);
        ZynImage* zyn = Zyn(image);
        ASSERT_TRUE(zyn);
        ASSERT_EQ(zyn->GetFileKind(), VQ_FILE_RGB_TIFF);
        EXPECT_EQ(CodeOf([&] { zyn->WriteProcessParamsToFile(); }), NbErrNotSupported);
        zyn->SetTagged(!zyn->IsTagged());
        IPTCNAARecord2 record;
        ASSERT_TRUE(record.ReadFromFile(FilePathSpec(ipt)));
        zyn->SetIPTCRecord(record);
        zyn->SetAnnotation("Tiff note");
        EXPECT_EQ(CodeOf([&] { zyn->WriteAllMetaDataToFile(); }), 0);
    }
    const std::string opened = Coreclient("open " + path);
    EXPECT_NE(opened.find("\"tagged\": false"), std::string::npos) << opened;
    EXPECT_NE(opened.find("\"annotation\": \"Tiff note\""), std::string::npos) << opened;
    EXPECT_EQ(RunCommand("exiftool -q -q -s -s -s -IPTC:Caption-Abstract " + path), "Tiff caption\n");
}

TEST(ZynImageSaveTest, AReadOnlyFileRefusesBeforeAnythingIsSent) {
    lumora::test::TempFolder folder;
    const std::string path = WriteFixture(folder, "LOCKED.ZYR", Fixture::Family1);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const std::string before = ReadAll(path);
    KindsScope scope;
    ImageRef image = OpenFile(path);
    ZynImage* zyn = Zyn(image);
    ASSERT_TRUE(zyn);
    const float stored = zyn->GetProcessParams()->exposureCompensation;
    ImageProcessParam p = *zyn->GetProcessParams();
    p.exposureCompensation = stored + 1.0f;
    zyn->SetProcessParams(p);
    zyn->SetTagged(!zyn->IsTagged());
    EXPECT_EQ(CodeOf([&] { zyn->WriteProcessParamsToFile(); }), NbErrImageReadOnly);
    EXPECT_EQ(CodeOf([&] { zyn->WriteAllMetaDataToFile(); }), NbErrImageReadOnly);
    // The interface still holds the file's own settings.
    ASSERT_EQ(CodeOf([&] { zyn->ReadProcessParamsFromFile(); }), 0);
    EXPECT_EQ(zyn->GetProcessParams()->exposureCompensation, stored);
    EXPECT_TRUE(zyn->IsModified());
    EXPECT_EQ(ReadAll(path), before);
}

// Another program puts a different picture under the image's name, by
// writing into the file or by renaming a new file over it: the changes held
// are the old picture's, and a save writes none of them into the new file;
// the image, closed, does not open the new file as its own either.
TEST(ZynImageSaveTest, AFileReplacedSinceItWasReadRefusesTheSaveAndStaysAsItIs) {
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "renamed over" : "written in place");
        lumora::test::TempFolder folder;
        const std::string path = WriteFixture(folder, "SHOT.ZYR", Fixture::Family1);
        // Another picture of the same camera, larger.
        const std::string other = WriteFixture(folder, "other.zyr.new", Fixture::Family1, 164, 120);
        KindsScope scope;
        ImageRef image = OpenFile(path);
        ZynImage* zyn = Zyn(image);
        ASSERT_TRUE(zyn);
        ImageProcessParam p = *zyn->GetProcessParams();
        p.exposureCompensation += 0.5f;
        zyn->SetProcessParams(p);
        zyn->SetTagged(!zyn->IsTagged());
        // The interface closes files between uses: a closed image opens the
        // new one at its next use.
        zyn->Close();
        if (renamed) {
            ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
        } else {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << ReadAll(other);
        }
        const std::string replaced = ReadAll(path);
        EXPECT_EQ(CodeOf([&] { zyn->WriteAllMetaDataToFile(); }), NbErrFileChangedOutside);
        EXPECT_EQ(CodeOf([&] { zyn->WriteProcessParamsToFile(); }), NbErrFileChangedOutside);
        EXPECT_TRUE(ReadAll(path) == replaced) << "the new file was written into";
        EXPECT_TRUE(zyn->IsModified());
        // Nor does the closed image take the new file for its own at its next
        // use (a render that was still to come): it holds another picture's
        // geometry and settings.
        EXPECT_EQ(zyn->EnsureOpen(), NbErrFileChangedOutside);
        EXPECT_FALSE(zyn->IsOpen());
    }
}

// A change the file has no place for: a tag in a lossless-JPEG file with a
// record and no tag flag, an IPTC record in a file with no IPTC entry and no
// entry the record may take over. The save refuses it by that reason and
// leaves every byte of the file as it was (the settings block came first and
// was written before the refusal); taken back, the same save goes through.
TEST(ZynImageSaveTest, AChangeTheFileHasNoPlaceForIsRefusedWithTheFileUntouched) {
    struct Case {
        const char* name;
        bool iptcEntry;
        int64_t tagWord;
        std::function<void(ZynImage&)> change;
        std::function<void(ZynImage&)> takeBack;
    };
    lumora::test::TempFolder folder;
    const std::string ipt = WriteIpt(folder, "caption.ipt", "Harbour at dawn");
    const Case cases[] = {
        {"TAG.ZYR", true, -1, [](ZynImage& zyn) { zyn.SetTagged(true); }, [](ZynImage& zyn) { zyn.SetTagged(false); }},
        {"IPTC.ZYR", false, 0,
         [&ipt](ZynImage& zyn) {
             IPTCNAARecord2 record;
             ASSERT_TRUE(record.ReadFromFile(FilePathSpec(ipt)));
             zyn.SetIPTCRecord(record);
         },
         [](ZynImage& zyn) { zyn.SetIPTCRecord(IPTCNAARecord2()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZyrSampleOptions o = FixtureOptions(Fixture::Family1Ljpeg);
        o.iptc = c.iptcEntry;
        o.tagWord = c.tagWord;
        const std::string path = WriteRaw(folder, c.name, o);
        const std::string before = ReadAll(path);
        const std::vector<std::string> files = Names(folder);
        KindsScope scope;
        ImageRef image = OpenFile(path);
        ZynImage* zyn = Zyn(image);
        ASSERT_TRUE(zyn);
        ImageProcessParam p = *zyn->GetProcessParams();
        p.exposureCompensation += 1.0f;
        zyn->SetProcessParams(p);
        c.change(*zyn);
        EXPECT_EQ(CodeOf([&] { zyn->WriteAllMetaDataToFile(); }), NbErrNoPlaceInFile);
        EXPECT_TRUE(ReadAll(path) == before) << "the refused save changed the file";
        EXPECT_TRUE(zyn->IsModified());
        EXPECT_EQ(Names(folder), files) << "something was left beside the file";

        c.takeBack(*zyn);
        ASSERT_EQ(CodeOf([&] { zyn->WriteAllMetaDataToFile(); }), 0);
        EXPECT_FALSE(zyn->IsModified());
        EXPECT_EQ(Names(folder), files);
        EXPECT_FALSE(ReadAll(path) == before) << "the save wrote nothing";
    }
}

// White-balance files -------------------------------------------------------------

// A version-3 file whose balance is the camera's preset: one the interface
// writes a white-balance file for.
std::string WriteBalanceSource(const lumora::test::TempFolder& folder, const std::string& name) {
    ZyrSampleOptions o = FixtureOptions(Fixture::Family1);
    o.version = 0x03000000;
    o.cameraPreset = 4;
    return WriteRaw(folder, name, o);
}

std::string InterfaceBalanceFile(const std::string& source, const std::string& target) {
    InterfaceOpen open;
    ImageInfoRecord info{};
    EXPECT_EQ(VqOpenImageFile(source.c_str(), &info), 0u);
    VqPathRecord record{};
    std::snprintf(record.path, sizeof record.path, "%s", target.c_str());
    char empty[1] = {0};
    EXPECT_EQ(VqWriteWhiteBalanceFile(&info, &record, empty), 0u);
    VqCloseImage(&info);
    return ReadAll(target);
}

TEST(ZynImageSaveTest, TheWhiteBalanceFileIsTheInterfacesAndReplacesAnOldOneWhole) {
    lumora::test::TempFolder sources, out;
    const std::string path = WriteBalanceSource(sources, "WB.ZYR");
    const std::string expected = InterfaceBalanceFile(path, out.file("REF.WB"));
    ASSERT_FALSE(expected.empty());
    std::filesystem::remove(out.file("REF.WB"));

    KindsScope scope;
    ImageRef image = OpenFile(path);
    ZynImage* zyn = Zyn(image);
    ASSERT_TRUE(zyn);
    int reason = -1;
    EXPECT_TRUE(zyn->CanWhiteBalanceFileBeSaved(&reason));
    EXPECT_EQ(reason, 7);
    ASSERT_EQ(CodeOf([&] { zyn->WriteWhiteBalanceFile(FilePathSpec(out.file("STUDIO.WB"))); }), 0);
    EXPECT_EQ(ReadAll(out.file("STUDIO.WB")), expected);

    out.write("Old.wb", "the camera's old balance");
    ASSERT_EQ(CodeOf([&] { zyn->WriteWhiteBalanceFile(FilePathSpec(out.file("Old.wb"))); }), 0);
    EXPECT_EQ(ReadAll(out.file("Old.wb")), expected);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"Old.wb", "STUDIO.WB"}));

    // Names the camera does not read, and a folder that is not there: 1724,
    // nothing written and the old file kept.
    for (const char* name : {"NINECHARS.WB", "STUDIO.WBX", "STUDIO.JPG", "missing/A.WB"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CodeOf([&] { zyn->WriteWhiteBalanceFile(FilePathSpec(out.file(name))); }),
                  NbErrWhiteBalanceFileFailed);
    }
    EXPECT_EQ(Names(out), (std::vector<std::string>{"Old.wb", "STUDIO.WB"}));

    // Settings the interface refuses allow no file at all.
    ImageProcessParam p = *zyn->GetProcessParams();
    p.exposureCompensation = 2.5f;
    zyn->SetProcessParams(p);
    EXPECT_FALSE(zyn->CanWhiteBalanceFileBeSaved(&reason));
    EXPECT_EQ(reason, 0);
    EXPECT_EQ(CodeOf([&] { zyn->WriteWhiteBalanceFile(FilePathSpec(out.file("Old.wb"))); }),
              NbErrWhiteBalanceUnavailable);
    EXPECT_EQ(ReadAll(out.file("Old.wb")), expected);
}

TEST(ZynImageSaveTest, AWhiteBalanceTheInterfaceRefusesLeavesTheOldFile) {
    lumora::test::TempFolder sources, out;
    // A file of version 2 has no white-balance file.
    const std::string path = WriteFixture(sources, "V2.ZYR", Fixture::Family1);
    out.write("KEEP.WB", "old");
    KindsScope scope;
    ImageRef image = OpenFile(path);
    ZynImage* zyn = Zyn(image);
    ASSERT_TRUE(zyn);
    EXPECT_EQ(CodeOf([&] { zyn->WriteWhiteBalanceFile(FilePathSpec(out.file("KEEP.WB"))); }),
              NbErrWhiteBalanceFileFailed);
    EXPECT_EQ(ReadAll(out.file("KEEP.WB")), "old");
    EXPECT_EQ(Names(out), std::vector<std::string>{"KEEP.WB"});
}

} // namespace

// A save copies the file beside itself before it writes, so a disk without
// room for that copy, or a size limit below the file's size, can never take
// it; a read-only disk refuses at once; a disk that answers writes with an
// input/output error fails the copy. Each time the file stays as it was,
// nothing is left beside it, and the error keeps the system's reason (with
// the room the copy needs on a full disk) for the message.
TEST(ZynImageSaveTest, ASaveTheDiskRefusesKeepsTheFileAndTheReason) {
    if (!lumora::test::CanMountScratch()) GTEST_SKIP() << "no mount namespaces here";
    lumora::test::TempFolder source, disk;
    const std::string original = WriteFixture(source, "IMG_0001.ZYR", Fixture::Family1, 264, 200);
    const std::string bytes = ReadAll(original);
    const std::string path = disk.file("IMG_0001.ZYR");
    using lumora::test::Scratch;
    const struct {
        const char* name;
        Scratch kind;
        uint64_t size; // of the disk, or the limit
        int code, why;
        uint64_t room;
    } cases[] = {
        // Room for the file and half of it again.
        {"full disk", Scratch::Full, bytes.size() * 3 / 2, NbErrMetadataWriteFailed, ENOSPC, bytes.size()},
        {"size limit", Scratch::SizeLimit, bytes.size() / 2, NbErrMetadataWriteFailed, EFBIG, bytes.size()},
        {"read-only disk", Scratch::ReadOnly, 0, NbErrImageReadOnly, EROFS, 0},
        {"disk reporting input/output errors", Scratch::InputOutputError, 0, NbErrMetadataWriteFailed, EIO,
         bytes.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file lies on the disk before the disk is made as the case asks
        // (the full disk's is written in the child, onto its own tmpfs).
        std::filesystem::remove(path);
        if (c.kind != Scratch::Full) std::filesystem::copy_file(original, path);
        const std::string told = lumora::test::InScratch(
            disk.path().string(), c.kind,
            [&]() -> std::string {
                if (c.kind == Scratch::Full) std::filesystem::copy_file(original, path);
                KindsScope scope;
                ImageRef image = OpenFile(path);
                ZynImage* zyn = Zyn(image);
                if (!zyn) return "not opened";
                zyn->SetTagged(!zyn->IsTagged());
                zyn->SetAnnotation("harbour at dusk");
                std::string wrong;
                try {
                    zyn->WriteAllMetaDataToFile();
                    wrong = "saved; ";
                } catch (const YlmErrp& e) {
                    const uint64_t room = e.Get() ? e.Get()->GetRoomNeeded() : 0;
                    if (e.GetCode() != c.code || e.GetSystemError() != c.why || room != c.room)
                        wrong = "code " + std::to_string(e.GetCode()) + ", errno " +
                                std::to_string(e.GetSystemError()) + ", room " + std::to_string(room) + "; ";
                }
                image.Reset();
                if (ReadAll(path) != bytes) wrong += "the file changed; ";
                if (Names(disk) != std::vector<std::string>{"IMG_0001.ZYR"}) wrong += "something was left beside it; ";
                return wrong;
            },
            c.size);
        EXPECT_EQ(told, "");
    }
}

// The camera's white-balance file onto a disk that refuses it: the error
// keeps the system's reason, and an old file of the name stays whole.
TEST(ZynImageSaveTest, AWhiteBalanceFileTheDiskRefusesKeepsTheReasonAndTheOldFile) {
    if (!lumora::test::CanMountScratch()) GTEST_SKIP() << "no mount namespaces here";
    lumora::test::TempFolder sources, out;
    const std::string path = WriteBalanceSource(sources, "WB.ZYR");
    for (const RefusedWrite& disk : kRefusingDisks) {
        SCOPED_TRACE(disk.why);
        EXPECT_EQ(WriteOntoARefusingDisk(path, out, "KEEP.WB", disk, NbErrWhiteBalanceFileFailed,
                                         [](ZynImage& zyn, const FilePathSpec& to) { zyn.WriteWhiteBalanceFile(to); }),
                  "");
    }
}

// A file marked immutable takes no write, not even root's: the save keeps
// the file as it was and the system's reason.
TEST(ZynImageSaveTest, AnImmutableFileRefusesTheSaveWithItsReason) {
    lumora::test::TempFolder folder;
    const std::string path = WriteFixture(folder, "IMG_0001.ZYR", Fixture::Family1);
    const std::string bytes = ReadAll(path);
    const auto setImmutable = [&](bool on) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    };
    if (!setImmutable(true)) GTEST_SKIP() << "no immutable files on this file system";
    const lumora::ScopeExit clear([&]() noexcept { setImmutable(false); });
    KindsScope scope;
    ImageRef image = OpenFile(path);
    ZynImage* zyn = Zyn(image);
    ASSERT_TRUE(zyn);
    zyn->SetAnnotation("harbour at dusk");
    int why = 0;
    try {
        zyn->WriteAllMetaDataToFile();
        ADD_FAILURE() << "saved into an immutable file";
    } catch (const YlmErrp& e) {
        why = e.GetSystemError();
    }
    EXPECT_TRUE(why == EPERM || why == EACCES) << "errno " << why;
    image.Reset();
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"IMG_0001.ZYR"});
}
