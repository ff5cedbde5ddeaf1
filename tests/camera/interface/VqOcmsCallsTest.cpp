// The colour-management exports over a scripted stand-in of the colour
// library: every call's checks in order, what reaches the library, the
// image's mode and profile slots, the cache through the exports, and closing.
#include "ScopedEnvironment.h"
#include "VqSession.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kFakeLibrary = 0x5EED; // the handle the stand-in gives out
// Four-character colour space codes with the first letter in the highest byte. 0x52 0x47 0x42 0x20
// reads "RGB " with a trailing space, which belongs to the code and has to be compared too.
constexpr uint32_t kRgb = 0x52474220, kCmyk = 0x434D594B;

// The stand-in's scripting calls. Holding it open keeps its call log when the
// interface unloads it.
struct FakeLibrary {
    FakeLibrary() {
        handle = dlopen(LUMORA_FAKE_CMS_DIR "/OrvexCMSC.so", RTLD_NOW | RTLD_LOCAL);
        if (handle) Call<void (*)()>("FakeCms_Reset")();
    }
    ~FakeLibrary() {
        if (handle) dlclose(handle);
    }
    // Fn cannot be deduced and the compiler cannot check it against the library, so each use must
    // spell out the exact signature of the exported function.
    template <typename Fn> Fn Call(const char* name) { return reinterpret_cast<Fn>(dlsym(handle, name)); }
    // Makes the named library entry answer the given status from here on. Passing status 0 lifts
    // the failure again, as the refused start test does before it opens successfully.
    void Fail(const char* entry, uint32_t status) {
        Call<void (*)(const char*, uint32_t, int)>("FakeCms_Fail")(entry, status, 0);
    }
    // The text is copied into a string, so a log taken here stays readable after ClearLog or
    // further library calls.
    std::string Log() { return Call<const char* (*)()>("FakeCms_Log")(); }
    void ClearLog() { Call<void (*)()>("FakeCms_ClearLog")(); }
    int LiveTransforms() { return Call<int (*)()>("FakeCms_LiveTransforms")(); }
    void* handle = nullptr;
};

// Each logged call ends in a semicolon, and the search includes it so that a longer name starting
// the same way does not match. In "SpXformFree;SpTerminate;" the text "SpTerminate;" is found at
// 12, the next search from 13 finds nothing, and the result is 1.
size_t Count(const std::string& log, const std::string& call) {
    size_t n = 0;
    for (size_t at = log.find(call + ";"); at != std::string::npos; at = log.find(call + ";", at + 1)) ++n;
    return n;
}

class VqOcmsCalls : public ::testing::Test {
protected:
    void SetUp() override {
        // Put back afterwards: the tests after these, in the same process,
        // start the programs of the build tree through the variable.
        environment.set("LUMORA_PROGRAM_DIR", LUMORA_FAKE_CMS_DIR);
        // A fatal failure here skips the test body, but TearDown still runs. It copes with the
        // missing session because images without a handle are skipped and the close call merely
        // answers an error.
        ASSERT_NE(fake.handle, nullptr) << dlerror();
        session = std::make_unique<VqSession>();
    }
    // Undoes SetUp from the inside out: images first, then colour management, then the session
    // they both depend on, and the variable last, when nothing started here can still read it.
    void TearDown() override {
        CloseImage(colour);
        CloseImage(mono);
        // The answer of the close is not checked, since a test may never have opened the library
        // or may have closed it already, and then an error is the expected answer.
        uint32_t status = 0;
        // Whatever a test left open is closed with the library's own handle.
        VqOCMSClose(kFakeLibrary, &status);
        session.reset();
        environment.restore();
    }

    // Writes a sample file and opens it through the interface. A mono image differs from a colour
    // one in a single entry of the thumbnail directory. The check inside is EXPECT rather than
    // ASSERT because a function that returns a value cannot use the fatal form.
    ImageInfoRecord Open(bool isColour) {
        ZyrSampleOptions o;
        o.model = "ZYNM03";
        ZyrWriter w(o.order);
        const ZyrSample::Ifds d = ZyrSample::Fill(w, o);
        if (!isColour) {
            // The old entry goes first so that the directory holds tag 277, the samples per pixel,
            // once and with the value 1, which makes the image mono.
            w.Remove(d.thumbnail, 277);
            w.Shorts(d.thumbnail, 277, {1});
        }
        // The two kinds get different file names because a test may have both open from the same
        // folder.
        const std::string path = WriteFile(dir, isColour ? "c.zyr" : "m.zyr", w.Build());
        ImageInfoRecord r = EmptyRecord();
        EXPECT_EQ(VqOpenImageFile(path.c_str(), &r), 0u);
        return r;
    }
    // Clearing the handle makes a second call harmless, and a record that was never opened is
    // passed over.
    static void CloseImage(ImageInfoRecord& r) {
        if (r.handle) VqCloseImage(&r);
        r.handle = 0;
    }
    void OpenLibrary() {
        // The starting values differ from the expected ones, so the checks below also prove that
        // the call wrote both outputs. The ASSERT leaves this helper only; the calling test
        // continues, already marked as failed.
        uint32_t library = 0, status = 1;
        ASSERT_EQ(VqOCMSOpen(&library, &status), 0u);
        EXPECT_EQ(library, kFakeLibrary);
        EXPECT_EQ(status, 0u);
    }
    // For tests that care about the answer alone: the info words and header block are received and
    // dropped.
    uint32_t SetProfile(ImageInfoRecord* r, int32_t slot, const char* name, int32_t mode = 0) {
        int32_t info[VQ_OCMS_INFO_WORDS];
        uint8_t header[VQ_OCMS_HEADER_BYTES];
        return VqOCMSSetProfile(r, slot, name, mode, info, header);
    }

    lumora::test::TempFolder dir;
    FakeLibrary fake;
    // Held by pointer so that it can start after the variable is set and end before the variable
    // is restored, which a plain member could not do.
    std::unique_ptr<VqSession> session;
    lumora::test::ScopedEnvironment environment;
    ImageInfoRecord colour = EmptyRecord(), mono = EmptyRecord();
};

} // namespace

// Uses no fixture, so no session exists. The arguments are partly unusable as well, such as the
// empty record, which shows that the missing session is reported ahead of them.
TEST(VqOcmsCallsClosed, EveryCallNeedsAnOpenInterface) {
    ImageInfoRecord r = EmptyRecord();
    uint32_t word = 0;
    int32_t info[VQ_OCMS_INFO_WORDS];
    char name[VQ_OCMS_NAME_BYTES], text[16];
    int16_t control[8] = {};
    EXPECT_EQ(VqOCMSOpen(&word, &word), VQ_ERR_DRIVER_NOT_OPEN);
    EXPECT_EQ(VqOCMSClose(1, &word), VQ_ERR_DRIVER_NOT_OPEN);
    EXPECT_EQ(VqOCMSSetMode(&r, 2), VQ_ERR_DRIVER_NOT_OPEN);
    // This call returns the mode itself and has no separate status, so 0 stands for "no answer".
    EXPECT_EQ(VqOCMSGetMode(&r), 0u);
    EXPECT_EQ(VqOCMSSetProfile(&r, 3, "x", 0, info, nullptr), VQ_ERR_DRIVER_NOT_OPEN);
    EXPECT_EQ(VqOCMSGetProfileInfo(&r, 3, name, info, nullptr), VQ_ERR_DRIVER_NOT_OPEN);
    EXPECT_EQ(VqOCMSGetLastStatus(&r, &word), VQ_ERR_DRIVER_NOT_OPEN);
    EXPECT_EQ(VqOCMSGetErrorText(1, text, sizeof text), VQ_ERR_DRIVER_NOT_OPEN);
    EXPECT_EQ(VqOCMSSetCacheControl(control), VQ_ERR_DRIVER_NOT_OPEN);
    EXPECT_EQ(VqOCMSGetCacheControl(control), VQ_ERR_DRIVER_NOT_OPEN);
    EXPECT_EQ(VqOCMSSenseCache(control), VQ_ERR_DRIVER_NOT_OPEN);
}

TEST_F(VqOcmsCalls, ChecksOfEveryCallInOrder) {
    colour = Open(true);
    ImageInfoRecord unknown = colour;
    // One image is open here, so a handle 100 higher belongs to none. The rest of the record is a
    // valid copy, leaving the handle as the sole reason for refusal.
    unknown.handle = colour.handle + 100;
    ImageInfoRecord zero = colour;
    zero.handle = 0;
    int32_t info[VQ_OCMS_INFO_WORDS];
    char name[VQ_OCMS_NAME_BYTES];
    uint8_t header[VQ_OCMS_HEADER_BYTES];
    char text[32];
    // Shared by three rows whose order matters. Once open, GetCacheControl fills it with the
    // current limits, SetCacheControl hands the same limits back, and SenseCache comes last
    // because it overwrites them with counts.
    int16_t control[8] = {12, 3, 3, 3, 3, 3, 0, 0};
    uint32_t word = 0;

    // Each call is stored as a function so that the same row can run twice, once before and once
    // after the library opens.
    struct Row {
        const char* what;
        std::function<uint32_t()> call;
        uint32_t closed, open; // answers before and after VqOCMSOpen
    };
    // The two answers show where the open check sits. If an argument error appears in both
    // columns, that argument is checked before it; if the first column says not open, the argument
    // is checked after it. SetProfile with slot 8 and a null record answers the slot error, so the
    // upper slot limit comes before the record, while slot 2 is refused only once the library is
    // open.
    const Row rows[] = {
        {"SetMode null record", [&] { return VqOCMSSetMode(nullptr, 2); }, VQ_ERR_NULL_IMAGE_RECORD,
         VQ_ERR_NULL_IMAGE_RECORD},
        {"SetMode handle 0", [&] { return VqOCMSSetMode(&zero, 2); }, VQ_ERR_BAD_HANDLE, VQ_ERR_BAD_HANDLE},
        {"SetMode unknown handle", [&] { return VqOCMSSetMode(&unknown, 2); }, VQ_ERR_BAD_HANDLE, VQ_ERR_BAD_HANDLE},
        {"SetMode mode 0", [&] { return VqOCMSSetMode(&colour, 0); }, VQ_ERR_OCMS_MODE_ZERO, VQ_ERR_OCMS_MODE_ZERO},
        {"SetMode", [&] { return VqOCMSSetMode(&colour, 2); }, VQ_ERR_OCMS_NOT_OPEN, VQ_ERR_OCMS_NO_SOURCE_PROFILE},
        {"SetProfile slot 8", [&] { return VqOCMSSetProfile(nullptr, 8, "p", 0, info, header); },
         VQ_ERR_OCMS_BAD_PROFILE_SLOT, VQ_ERR_OCMS_BAD_PROFILE_SLOT},
        {"SetProfile null record", [&] { return VqOCMSSetProfile(nullptr, 3, "p", 0, info, header); },
         VQ_ERR_NULL_IMAGE_RECORD, VQ_ERR_NULL_IMAGE_RECORD},
        {"SetProfile unknown handle", [&] { return VqOCMSSetProfile(&unknown, 3, "p", 0, info, header); },
         VQ_ERR_BAD_HANDLE, VQ_ERR_BAD_HANDLE},
        {"SetProfile slot 2", [&] { return VqOCMSSetProfile(&colour, 2, "p", 0, info, header); }, VQ_ERR_OCMS_NOT_OPEN,
         VQ_ERR_NULL_IMAGE_RECORD},
        {"SetProfile mode 5", [&] { return VqOCMSSetProfile(&colour, 4, "p", 5, info, header); }, VQ_ERR_OCMS_NOT_OPEN,
         VQ_ERR_OCMS_BAD_PROFILE_MODE},
        {"GetProfileInfo null name", [&] { return VqOCMSGetProfileInfo(&colour, 3, nullptr, info, header); },
         VQ_ERR_BAD_HANDLE, VQ_ERR_BAD_HANDLE},
        {"GetProfileInfo null info", [&] { return VqOCMSGetProfileInfo(&colour, 3, name, nullptr, header); },
         VQ_ERR_BAD_HANDLE, VQ_ERR_BAD_HANDLE},
        {"GetProfileInfo slot 8", [&] { return VqOCMSGetProfileInfo(&colour, 8, name, info, header); },
         VQ_ERR_OCMS_NOT_OPEN, VQ_ERR_OCMS_BAD_PROFILE_SLOT},
        {"GetProfileInfo null record", [&] { return VqOCMSGetProfileInfo(nullptr, 3, name, info, header); },
         VQ_ERR_OCMS_NOT_OPEN, VQ_ERR_NULL_IMAGE_RECORD},
        {"GetProfileInfo unknown handle", [&] { return VqOCMSGetProfileInfo(&unknown, 3, name, info, header); },
         VQ_ERR_OCMS_NOT_OPEN, VQ_ERR_BAD_HANDLE},
        {"GetProfileInfo slot 2", [&] { return VqOCMSGetProfileInfo(&colour, 2, name, info, header); },
         VQ_ERR_OCMS_NOT_OPEN, VQ_ERR_NULL_IMAGE_RECORD},
        {"GetLastStatus null record", [&] { return VqOCMSGetLastStatus(nullptr, &word); }, VQ_ERR_NULL_IMAGE_RECORD,
         VQ_ERR_NULL_IMAGE_RECORD},
        {"GetLastStatus unknown handle", [&] { return VqOCMSGetLastStatus(&unknown, &word); }, VQ_ERR_BAD_HANDLE,
         VQ_ERR_BAD_HANDLE},
        {"GetLastStatus", [&] { return VqOCMSGetLastStatus(&colour, &word); }, 0, 0},
        {"GetErrorText", [&] { return VqOCMSGetErrorText(5, text, sizeof text); }, VQ_ERR_OCMS_NOT_OPEN, 0},
        {"GetErrorText null buffer", [&] { return VqOCMSGetErrorText(5, nullptr, 10); }, VQ_ERR_OCMS_NOT_OPEN, 0},
        {"GetErrorText length 0", [&] { return VqOCMSGetErrorText(5, text, 0); }, VQ_ERR_OCMS_NOT_OPEN, 0},
        {"GetCacheControl", [&] { return VqOCMSGetCacheControl(control); }, VQ_ERR_OCMS_NOT_OPEN, 0},
        {"SetCacheControl", [&] { return VqOCMSSetCacheControl(control); }, VQ_ERR_OCMS_NOT_OPEN, 0},
        {"SenseCache", [&] { return VqOCMSSenseCache(control); }, VQ_ERR_OCMS_NOT_OPEN, 0},
        {"Close", [&] { return VqOCMSClose(kFakeLibrary, &word); }, VQ_ERR_OCMS_NOT_OPEN, VQ_ERR_OCMS_NOT_OPEN},
    };
    for (const Row& row : rows) EXPECT_EQ(row.call(), row.closed) << "closed: " << row.what;
    EXPECT_EQ(VqOCMSGetMode(&colour), 0u) << "no mode to answer before colour management opens";
    OpenLibrary();
    uint32_t again = 0;
    EXPECT_EQ(VqOCMSOpen(&again, &again), VQ_ERR_OCMS_ALREADY_OPEN);
    // The close row last: it ends colour management for the rows after it.
    for (const Row& row : rows) {
        if (std::string(row.what) == "Close") continue;
        EXPECT_EQ(row.call(), row.open) << "open: " << row.what;
    }
    // The refused SetMode rows above have left the mode at 1. Mode 1 is a real answer, unlike the
    // 0 given for an unknown or null record.
    EXPECT_EQ(VqOCMSGetMode(&colour), 1u) << "a new image has no colour management";
    EXPECT_EQ(VqOCMSGetMode(&unknown), 0u);
    EXPECT_EQ(VqOCMSGetMode(nullptr), 0u);
    // Written by the plain GetErrorText row. The null buffer and length 0 rows ran after it,
    // succeeded, and left this text alone.
    EXPECT_EQ(std::string(text), "fake error 5");
    fake.Fail("SpGetErrorText", 3);
    EXPECT_EQ(VqOCMSGetErrorText(5, text, sizeof text), VQ_ERR_OCMS_ERROR_TEXT_FAILED);
}

TEST_F(VqOcmsCalls, OutsAreClearedBeforeTheLibraryAnswers) {
    colour = Open(true);
    OpenLibrary();
    int32_t info[VQ_OCMS_INFO_WORDS];
    uint8_t header[VQ_OCMS_HEADER_BYTES];
    // Filled with a non-zero pattern so that the zeros found later must come from the call, even
    // though it refuses slot 2.
    std::memset(info, 0x55, sizeof info);
    std::memset(header, 0x55, sizeof header);
    EXPECT_EQ(VqOCMSSetProfile(&colour, 2, "p", 0, info, header), VQ_ERR_NULL_IMAGE_RECORD);
    for (int32_t v : info) EXPECT_EQ(v, 0);
    for (uint8_t b : header) EXPECT_EQ(b, 0);

    fake.Fail("SpProfileLoadHeader", 77);
    EXPECT_EQ(VqOCMSSetProfile(&colour, 3, "p", 0, info, header), VQ_ERR_OCMS_HEADER_LOAD_FAILED);
    // Two levels of error: the return value is the interface's own code, while the first info word
    // carries what the library answered.
    EXPECT_EQ(info[0], 77) << "the library's own status";
    int16_t counts[6] = {1, 1, 1, 1, 1, 1};
    ASSERT_EQ(VqOCMSSenseCache(counts), 0u);
    EXPECT_EQ(counts[0], 0) << "a failed load keeps nothing";

    char name[VQ_OCMS_NAME_BYTES];
    std::memset(name, 'x', sizeof name);
    // Slot 3 is the one whose load has just failed, so this also shows that the failure did not
    // fill the slot. A null header is accepted here.
    ASSERT_EQ(VqOCMSGetProfileInfo(&colour, 3, name, info, nullptr), 0u);
    for (char c : name) EXPECT_EQ(c, 0) << "an empty slot answers an empty name";
}

TEST_F(VqOcmsCalls, ModesProfilesAndTheRecordsColourSpace) {
    colour = Open(true);
    mono = Open(false);
    OpenLibrary();
    EXPECT_EQ(SetProfile(&mono, 3, "src"), VQ_ERR_OCMS_MONO_IMAGE);
    EXPECT_EQ(VqOCMSSetMode(&mono, 2), VQ_ERR_OCMS_MONO_IMAGE);
    // Even mode 1, which applies no colour management, is refused until slot 3 holds a source
    // profile.
    EXPECT_EQ(VqOCMSSetMode(&colour, 1), VQ_ERR_OCMS_NO_SOURCE_PROFILE);

    int32_t info[VQ_OCMS_INFO_WORDS];
    uint8_t header[VQ_OCMS_HEADER_BYTES];
    ASSERT_EQ(VqOCMSSetProfile(&colour, 3, "src", 1, info, header), 0u);
    EXPECT_EQ(info[1], 1);
    EXPECT_EQ(info[2], 3);
    EXPECT_EQ(uint32_t(info[3]), kRgb) << "a source profile's input is its device side";
    EXPECT_EQ(info[6], 1);
    EXPECT_EQ(header[0], 1) << "the header block starts with its loaded flag";

    // With the source in place the next missing piece is named: mode 2 needs the output profile in
    // slot 4, mode 3 the one in slot 5.
    EXPECT_EQ(VqOCMSSetMode(&colour, 2), VQ_ERR_OCMS_NO_OUTPUT_PROFILE);
    EXPECT_EQ(VqOCMSSetMode(&colour, 3), VQ_ERR_OCMS_NO_OUTPUT_PROFILE2);
    ASSERT_EQ(SetProfile(&colour, 4, "monitor"), 0u);
    ASSERT_EQ(SetProfile(&colour, 5, "cmyk-press"), 0u);
    ASSERT_EQ(VqSetImageType(&colour, VQ_TYPE_CAMERA_RGB16), 0u);
    // Both profiles for mode 2 are loaded by now, so the camera RGB image type is what causes the
    // refusal. The type is set back below before the modes are tried in turn.
    EXPECT_EQ(VqOCMSSetMode(&colour, 2), VQ_ERR_OCMS_TYPE_CONFLICT);
    EXPECT_EQ(VqOCMSSetMode(&colour, 1), 0u) << "camera RGB without colour management";
    ASSERT_EQ(VqSetImageType(&colour, VQ_TYPE_RGB16), 0u);

    // The record takes the colour space of the mode's output profile.
    struct Row {
        uint32_t mode;
        uint32_t space;
    } rows[] = {{2, kRgb}, {3, kCmyk}, {1, 0x73524742 /* sRGB */}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        // Cleared each time so that the value checked comes from this SetMode call and not from
        // the row before.
        colour.colourSpace = 0;
        ASSERT_EQ(VqOCMSSetMode(&colour, row.mode), 0u);
        EXPECT_EQ(colour.colourSpace, row.space);
        EXPECT_EQ(VqOCMSGetMode(&colour), row.mode);
    }

    char name[VQ_OCMS_NAME_BYTES];
    ASSERT_EQ(VqOCMSGetProfileInfo(&colour, 5, name, info, nullptr), 0u);
    EXPECT_STREQ(name, "cmyk-press");
    EXPECT_EQ(info[2], 5);
    EXPECT_EQ(uint32_t(info[4]), kCmyk);
    EXPECT_EQ(info[5], 4);
    uint32_t last = 1;
    ASSERT_EQ(VqOCMSGetLastStatus(&colour, &last), 0u);
    EXPECT_EQ(last, 0u);
}

TEST_F(VqOcmsCalls, CacheLimitsThroughTheExports) {
    colour = Open(true);
    OpenLibrary();
    int16_t control[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    ASSERT_EQ(VqOCMSGetCacheControl(control), 0u);
    // Word 0 limits the whole cache and the following five limit one kind each. SenseCache reports
    // in the same layout, so the profiles loaded into slot 4 below are counted in word 4 and in
    // the total.
    const int16_t defaults[8] = {12, 3, 3, 3, 3, 3, 0, 0};
    EXPECT_EQ(std::memcmp(control, defaults, sizeof control), 0) << "limits 12 and 3, the spare words zero";

    // Four output profiles for the same slot: the kind holds three.
    for (const char* name : {"a", "b", "c", "a", "d"}) ASSERT_EQ(SetProfile(&colour, 4, name), 0u) << name;
    // The names a, b and c fill the kind, the second a reuses its entry, and d goes over the limit
    // of 3, so one transform is unloaded and three stay live.
    int16_t counts[6] = {};
    ASSERT_EQ(VqOCMSSenseCache(counts), 0u);
    EXPECT_EQ(counts[0], 3);
    EXPECT_EQ(counts[4], 3);
    EXPECT_EQ(fake.LiveTransforms(), 3);

    // Loading a name again finds its entry, whether its transform is loaded
    // or was unloaded: no new entry, no header read, no reload until a
    // transform is prepared from it.
    fake.ClearLog();
    for (const char* name : {"a", "b", "c", "d"}) ASSERT_EQ(SetProfile(&colour, 4, name), 0u) << name;
    EXPECT_EQ(fake.Log(), "");
    ASSERT_EQ(VqOCMSSenseCache(counts), 0u);
    EXPECT_EQ(counts[4], 3);

    // A lower limit for the kind unloads down to it at once.
    const int16_t tight[8] = {12, 3, 3, 3, 1, 3, 0, 0};
    ASSERT_EQ(VqOCMSSetCacheControl(tight), 0u);
    ASSERT_EQ(VqOCMSSenseCache(counts), 0u);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[4], 1);
    // The log was last cleared before the reloads, which added nothing, so both frees come from
    // lowering the limit: three loaded transforms down to one.
    EXPECT_EQ(Count(fake.Log(), "SpXformFree"), 2u);

    // Emptying the cache frees every transform and forgets every entry.
    const int16_t none[8] = {};
    ASSERT_EQ(VqOCMSSetCacheControl(none), 0u);
    ASSERT_EQ(VqOCMSSenseCache(counts), 0u);
    for (int16_t c : counts) EXPECT_EQ(c, 0);
    EXPECT_EQ(fake.LiveTransforms(), 0);
}

TEST_F(VqOcmsCalls, CloseEndsTheLibraryOnceEvenWithAWrongHandle) {
    colour = Open(true);
    OpenLibrary();
    ASSERT_EQ(SetProfile(&colour, 3, "src"), 0u);
    ASSERT_EQ(SetProfile(&colour, 4, "out"), 0u);
    // Drops the calls made while loading, so the counts below cover the close alone: one free for
    // each of the two profiles.
    fake.ClearLog();
    uint32_t status = 99;
    EXPECT_EQ(VqOCMSClose(kFakeLibrary + 1, &status), VQ_ERR_OCMS_WRONG_HANDLE);
    EXPECT_EQ(status, 0u) << "the library's status of ending its work";
    const std::string log = fake.Log();
    EXPECT_EQ(Count(log, "SpXformFree"), 2u) << log;
    EXPECT_EQ(Count(log, "SpTerminate"), 1u) << log;
    EXPECT_EQ(fake.LiveTransforms(), 0);
    int16_t counts[6];
    EXPECT_EQ(VqOCMSSenseCache(counts), VQ_ERR_OCMS_NOT_OPEN) << "closed all the same";
    EXPECT_EQ(VqOCMSClose(kFakeLibrary, &status), VQ_ERR_OCMS_NOT_OPEN);

    // With the right handle: one end of work, and the second close inside the
    // call never reaches the unloaded library.
    OpenLibrary();
    ASSERT_EQ(SetProfile(&colour, 3, "src"), 0u);
    fake.ClearLog();
    EXPECT_EQ(VqOCMSClose(kFakeLibrary, &status), 0u);
    // Comparing the whole log fixes the order as well: the transform is freed while the library is
    // still working, and only then is the library ended.
    EXPECT_EQ(fake.Log(), "SpXformFree;SpTerminate;");
    // The image's slots still name entries of the closed session. Entries of
    // the next session never take those names, so a stale slot reports
    // nothing rather than someone else's profile.
    OpenLibrary();
    // Gives the new session an entry of its own, which the stale slot 3 could be mistaken for if
    // names were reused. Slot 4, stale until now, is refilled by the same call.
    ASSERT_EQ(SetProfile(&colour, 4, "other"), 0u);
    int32_t info[VQ_OCMS_INFO_WORDS];
    char name[VQ_OCMS_NAME_BYTES];
    // A stale slot is no error: the call succeeds, with info word 1 at 0 and an empty name, where
    // a loaded profile gives 1.
    ASSERT_EQ(VqOCMSGetProfileInfo(&colour, 3, name, info, nullptr), 0u);
    EXPECT_EQ(info[1], 0);
    EXPECT_STREQ(name, "");
    ASSERT_EQ(VqOCMSGetProfileInfo(&colour, 4, name, info, nullptr), 0u);
    EXPECT_STREQ(name, "other");
}

TEST_F(VqOcmsCalls, RefusedStartLeavesColourManagementClosed) {
    fake.Fail("SpInitialize", 9);
    // The 7 is a marker: finding it unchanged after the refusal proves that the output was not
    // written.
    uint32_t library = 7, status = 0;
    EXPECT_EQ(VqOCMSOpen(&library, &status), VQ_ERR_OCMS_OPEN_FAILED);
    EXPECT_EQ(status, 9u) << "the library's own answer";
    EXPECT_EQ(library, 7u) << "no handle given out";
    int16_t counts[6];
    EXPECT_EQ(VqOCMSSenseCache(counts), VQ_ERR_OCMS_NOT_OPEN);
    EXPECT_EQ(VqOCMSClose(kFakeLibrary, &status), VQ_ERR_OCMS_NOT_OPEN);
    // Lifting the failure and opening in the same session shows that a refused start leaves
    // nothing behind that blocks a later one.
    fake.Fail("SpInitialize", 0);
    OpenLibrary();
}
