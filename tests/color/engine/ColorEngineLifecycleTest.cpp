// The colour engine's services around its registry: working-space listeners,
// the display profile, the output list, the transform cache, thread
// attachment, error texts, the colour-folder slot limit and tear-down.
#include "ColorEngine.h"
#include "ColorEngineCB.h"
#include "ColorFolder.h"
#include "ColorProfile.h"
#include "EngineTestSupport.h"
#include "NbErrorCodes.h"
#include "StaticProfileTable.h"
#include "TempFolder.h"
#include "YlmErrp.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace NimbalCore;
using enginetest::CodeOf;
using enginetest::ReadBytes;
namespace fs = std::filesystem;

namespace {

// These tests take the one shared colour engine through its life: start in a prepared colour
// folder, use, tear-down and a new start. The folder or the hook is set up before Instance is
// called, because the engine finds its profiles from them. Working-space changes reach registered
// listeners, and transforms come from a cache keyed by chain and flags. Engine, static profile
// table, display hook and environment are shared by the whole process, so each test has to leave
// them clean for the next.
YlmRefPtr<ColorProfile> TestProfile(const std::string& name) {
    const std::vector<uint8_t> bytes = ReadBytes(std::string(LUMORA_TEST_PROFILES) + "/" + name);
    return YlmRefPtr<ColorProfile>(new ColorProfile(bytes.data(), uint32_t(bytes.size())));
}

// A gray display profile whose version text carries trailing characters.
std::vector<uint8_t> GrayDisplayProfile() {
    // The profile keeps its own copies of what is written to it, so the curve and the description
    // can be freed as soon as they are handed over.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE h = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    cmsSetDeviceClass(h, cmsSigDisplayClass);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Orvex Gray Display");
    cmsWriteTag(h, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    // The trailing NUL of the literal counts in sizeof, so the tag is 13 bytes: 4 of signature, 4
    // reserved, 4 of text and the NUL. A raw write stores them unchanged, which keeps the odd text
    // " 12x" intact.
    const char version[] = "text\0\0\0\0 12x"; // 'text' type: signature, reserved, text and its NUL
    cmsWriteRawTag(h, cmsTagSignature(0x4B303331), version, sizeof version);
    cmsUInt32Number size = 0;
    // The first call, without a buffer, only gives the size; the second fills the buffer made to
    // fit.
    cmsSaveProfileToMem(h, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

// Packs four characters with the first in the highest byte, as profile headers store them: "RGB "
// becomes 0x52474220. The string must have at least four characters; short names are padded with
// spaces.
uint32_t Sig(const char* s) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

class Listener : public ColorEngineCB {
public:
    std::vector<std::string> heard;
    // Optional work to do inside the notification. It runs after the name is recorded, so heard is
    // complete even if the work changes the set of listeners.
    std::function<void()> onChange;
    void ColorEngineChanged(const std::string& workingSpace) override {
        heard.push_back(workingSpace);
        if (onChange) onChange();
    }
};

// Installs a display hook for one test and removes it afterwards.
class DisplayHook {
public:
    explicit DisplayHook(std::string file) {
        ColorEngine::SetDisplayProfileHook([file] { return file; });
    }
    ~DisplayHook() { ColorEngine::SetDisplayProfileHook(nullptr); }
};

} // namespace

TEST(ColorEngineLifecycleTest, ListenersHearChangedWorkingSpacesOnly) {
    ColorFolder folder({});
    ColorEngine* engine = ColorEngine::Instance(0, 1);
    const std::string srgb = engine->GetWorkingSpaceName();
    Listener first, second;
    // Held by pointer so that it can be destroyed in the middle of a notification.
    auto third = std::make_unique<Listener>();
    engine->AddListener(&first); // already registered by its constructor

    // Setting the name already in force is no change and calls nobody.
    engine->SetWorkingSpaceName(srgb);
    EXPECT_TRUE(first.heard.empty());

    engine->SetWorkingSpaceName("ORVEX PROPHOTO RGB");
    EXPECT_EQ(first.heard, std::vector<std::string>{"ORVEX PROPHOTO RGB"}); // once, despite the second add
    EXPECT_EQ(second.heard, std::vector<std::string>{"ORVEX PROPHOTO RGB"});
    EXPECT_EQ(engine->GetWorkingSpaceName(), "ORVEX PROPHOTO RGB");

    // The first listener drops the third during a notification: the third is
    // not called, and asking the engine from a listener does not deadlock.
    first.onChange = [&] {
        third.reset();
        // The engine already answers the new name here: it is stored before the listeners are
        // called.
        EXPECT_EQ(engine->GetWorkingSpaceName(), srgb);
    };
    engine->SetWorkingSpaceName(srgb);
    EXPECT_EQ(first.heard.size(), 2u);
    // The second listener is still reached although the third left the list while it was being
    // gone through.
    EXPECT_EQ(second.heard.size(), 2u);

    // Removed listeners hear nothing more.
    engine->RemoveListener(&second);
    // The callback expects sRGB as the current name and would fail on the change that follows.
    first.onChange = nullptr;
    engine->SetWorkingSpaceName("ORVEX PROPHOTO RGB");
    EXPECT_EQ(first.heard.size(), 3u);
    EXPECT_EQ(second.heard.size(), 2u);
}

TEST(ColorEngineLifecycleTest, AListenerMayOutliveTheEngine) {
    // The listener exists before this test asks for an engine and still hears the change made
    // through it.
    auto listener = std::make_unique<Listener>();
    {
        ColorFolder folder({});
        ColorEngine::Instance(0, 1)->SetWorkingSpaceName("ORVEX PROPHOTO RGB");
        // Shows that the listener was really registered; otherwise its late destruction would
        // prove nothing.
        EXPECT_EQ(listener->heard.size(), 1u);
    }
    listener.reset(); // the engine is gone; nothing to unregister from
    SUCCEED();
}

TEST(ColorEngineLifecycleTest, TheDisplayProfileComesFromTheHook) {
    const std::string large = std::string(LUMORA_TEST_PROFILES) + "/LargeLook.icm";
    struct Case {
        const char* name;
        std::function<void()> install;
        // The description expected for the display. Without a usable answer from the hook it is
        // that of the built-in sRGB display profile.
        const char* display;
    } cases[] = {
        {"no hook", [] { ColorEngine::SetDisplayProfileHook(nullptr); }, "ORVEX sRGB Display"},
        {"hook answers nothing", [] { ColorEngine::SetDisplayProfileHook([] { return std::string(); }); },
         "ORVEX sRGB Display"},
        {"hook answers a missing file",
         [] { ColorEngine::SetDisplayProfileHook([] { return std::string("/nonexistent/screen.icc"); }); },
         "ORVEX sRGB Display"},
        {"hook answers a profile", [&] { ColorEngine::SetDisplayProfileHook([large] { return large; }); },
         "Orvex Large Look"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook has to be in place before Instance starts the engine. Folder and engine are new
        // in each round, so no display profile carries over from the case before.
        c.install();
        ColorFolder folder({});
        ColorEngine* engine = ColorEngine::Instance(0, 1);
        // A hook that answers nothing or names a missing file is no start-up error; the engine
        // falls back to sRGB.
        EXPECT_EQ(engine->GetStartupStatus(), 0);
        EXPECT_EQ(StaticProfileTable::DisplayDescription(), c.display);
        EXPECT_TRUE(engine->FindProfile(c.display)); // registered
        // The display profile does not alter the working space, which starts as sRGB even with
        // another display.
        EXPECT_EQ(engine->GetWorkingSpaceName(), "ORVEX sRGB Display");
        YlmRefPtr<ColorSpaceDesc> display = engine->GetDisplayProfile();
        // The fallback shows only in the description: GetDisplayProfile gives an object when the
        // hook supplied a profile and null when sRGB stands in.
        EXPECT_EQ(bool(display), std::string(c.display) != "ORVEX sRGB Display");
        EXPECT_FALSE(engine->GetUnnamedProfile());
    }
    // The hook is static and outlives every engine, so the last case's answer would otherwise
    // reach later tests.
    ColorEngine::SetDisplayProfileHook(nullptr);
}

TEST(ColorEngineLifecycleTest, OutputListHoldsTheRgbDisplayAndSpaceProfiles) {
    ColorFolder folder({}, {"NoDescription.icm"});
    const std::vector<uint8_t> gray = GrayDisplayProfile();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // engine looks through the folder.
    std::ofstream(folder.Color() / "GrayDisplay.icm", std::ios::binary)
        .write(reinterpret_cast<const char*>(gray.data()), std::streamsize(gray.size()));
    ColorEngine* engine = ColorEngine::Instance(0, 1);
    // ZynRGB is an input profile and lab8 not RGB; the gray display is not RGB.
    EXPECT_EQ(engine->GetOutputProfileList(), (std::vector<std::string>{"No description tag", "Orvex ERIMM PCS3",
                                                                        "ORVEX PROPHOTO RGB", "ORVEX sRGB Display"}));
}

TEST(ColorEngineLifecycleTest, VersionsAndHeaderSignatures) {
    ColorFolder folder({});
    ColorEngine::Instance(0, 1);
    struct Case {
        const char* file;
        int version;
        const char* colorSpace;
        const char* deviceClass;
    } cases[] = {
        {"ProductLookV3.icm", 3, "RGB ", "scnr"},
        {"SpacedLook.icm", 7, "RGB ", "scnr"},    // " 7 builds"
        {"NoDescription.icm", 0, "RGB ", "mntr"}, // no version tag
        {"BWNormalLink.icm", 1, "RGB ", "link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        YlmRefPtr<ColorProfile> p = TestProfile(c.file);
        // The version is the number at the start of the version text, after any blanks and up to
        // the first other character; without the tag it is 0.
        EXPECT_EQ(p->Version(), c.version);
        EXPECT_EQ(p->GetDeviceColorSpace(), Sig(c.colorSpace));
        EXPECT_EQ(p->GetDeviceClass(), Sig(c.deviceClass));
    }
    const std::vector<uint8_t> grayBytes = GrayDisplayProfile();
    YlmRefPtr<ColorProfile> gray(new ColorProfile(grayBytes.data(), uint32_t(grayBytes.size())));
    EXPECT_EQ(gray->Name(), "Orvex Gray Display");
    EXPECT_EQ(gray->Version(), 12); // " 12x"
    EXPECT_EQ(gray->GetDeviceColorSpace(), Sig("GRAY"));
    EXPECT_EQ(gray->GetDeviceClass(), Sig("mntr"));
    const std::vector<uint8_t> srgb = ReadBytes(std::string(LUMORA_TEST_COLOR_FOLDER) + "/ORVEX_sRGB.icm");
    // Built straight from the file's bytes, this profile shows the other way to version 0: the
    // standard sRGB file yields no number either.
    YlmRefPtr<ColorProfile> p(new ColorProfile(srgb.data(), uint32_t(srgb.size())));
    EXPECT_EQ(p->GetDeviceColorSpace(), Sig("RGB "));
    EXPECT_EQ(p->Version(), 0);
}

TEST(ColorEngineLifecycleTest, TransformCacheKeepsChainsAndFlagsApart) {
    ColorFolder folder({});
    ColorEngine* engine = ColorEngine::Instance(0, 1);
    const std::string srgb = StaticProfileTable::Description(StaticProfileTable::kSRGB);
    const std::string zyn = StaticProfileTable::Description(StaticProfileTable::kZynRGB);
    const std::string photo = StaticProfileTable::Description(StaticProfileTable::kProPhotoRGB);
    // Three chains, each differing from the others in at least one profile, so a cache that
    // compared only part of a chain would hand out the wrong transform.
    const std::vector<ProfileChainEntry> a = {{zyn, 1, {}}, {srgb, 2, {}}};
    const std::vector<ProfileChainEntry> b = {{zyn, 1, {}}, {photo, 2, {}}};
    const std::vector<ProfileChainEntry> c = {{photo, 1, {}}, {srgb, 2, {}}};

    YlmRefPtr<ColorTransform> a0 = engine->GetTransform(a, 0);
    // Comparing pointers shows that the cache gave back the same object and not an equal one built
    // again.
    EXPECT_EQ(engine->GetTransform(a, 0).Get(), a0.Get());
    EXPECT_EQ(engine->GetTransform(std::vector<ProfileChainEntry>(a), 0).Get(), a0.Get()); // equal copy
    YlmRefPtr<ColorTransform> a1 = engine->GetTransform(a, 1);
    // Flags are part of the key: the same chain with flags 1 gets a transform of its own.
    EXPECT_NE(a1.Get(), a0.Get());
    // The same profile given as an object is another chain.
    YlmRefPtr<ColorSpaceDesc> zynProfile = engine->FindProfile(zyn);
    // Name and number are the same as in chain a; only the profile object given with them differs,
    // and that is enough to miss the cache.
    EXPECT_NE(engine->GetTransform({{zyn, 1, zynProfile}, {srgb, 2, {}}}, 0).Get(), a0.Get());

    // Chains that cannot be built fail with 1728 and leave the cache as it
    // was: with a limit of 2, a cached failure would push a0 out below.
    ColorEngine::DeleteInstance();
    // The table is static and not part of the engine, so it is cleared separately before the next
    // engine starts.
    StaticProfileTable::Clear();
    engine = ColorEngine::Instance(0, 1);
    // The new engine's cache is empty, so with room for two the next steps decide exactly what it
    // holds.
    engine->SetCacheLimit(2);
    a0 = engine->GetTransform(a, 0);
    EXPECT_EQ(CodeOf([&] {
                  engine->GetTransform({{"No such profile", 1, {}}, {srgb, 2, {}}}, 0);
              }),
              NbErrColorEngineInitFailed);
    // The name is known here, so it is the 7 in the entry that makes the chain fail.
    EXPECT_EQ(CodeOf([&] { engine->GetTransform({{zyn, 7, {}}, {srgb, 2, {}}}, 0); }), NbErrColorEngineInitFailed);
    YlmRefPtr<ColorTransform> b0 = engine->GetTransform(b, 0);
    // The cache now holds a and b. Had either of the two failures taken a place, a would have been
    // pushed out and this pointer would differ.
    EXPECT_EQ(engine->GetTransform(a, 0).Get(), a0.Get());
    // A third chain evicts the oldest one requested.
    engine->GetTransform(c, 0);
    // Chain a was asked for after b, yet it is a that goes: age counts from when a transform
    // entered the cache, and a later hit does not renew it. This check comes before the next
    // because asking for a again builds it anew and pushes out another entry.
    EXPECT_EQ(engine->GetTransform(b, 0).Get(), b0.Get());
    // a0 still holds the old transform, so its address cannot be used again and a different
    // pointer really means a rebuilt one.
    EXPECT_NE(engine->GetTransform(a, 0).Get(), a0.Get());
}

TEST(ColorEngineLifecycleTest, WorkerThreadsAttachAndStatusesHaveTexts) {
    ColorFolder folder({});
    ColorEngine* engine = ColorEngine::Instance(0, 1);
    bool attached = false, detached = false;
    // Attach and detach both run on the worker itself. The two results are plain variables, which
    // is fine because they are read only after the join.
    std::thread worker([&] {
        attached = engine->InitThread();
        detached = engine->TermThread();
    });
    worker.join();
    EXPECT_TRUE(attached);
    EXPECT_TRUE(detached);
    EXPECT_FALSE(ColorEngine::GetErrorText(SpStatBadArgument).empty());
    // Two statuses must give different texts; one general message for every code would pass the
    // check for an empty text but not this one.
    EXPECT_NE(ColorEngine::GetErrorText(SpStatBadArgument), ColorEngine::GetErrorText(SpStatNoDefaultDB));
}

TEST(ColorEngineLifecycleTest, TearDownReleasesEverythingAndANewEngineStarts) {
    // Declared outside the block so that it outlives the folder and both engines.
    YlmRefPtr<ColorTransform> kept;
    {
        ColorFolder folder({});
        ColorEngine* engine = ColorEngine::Instance(0, 1);
        const std::string srgb = StaticProfileTable::Description(StaticProfileTable::kSRGB);
        kept = engine->GetTransform({{srgb, 1, {}}, {srgb, 2, {}}}, 0);
        ColorEngine::DeleteInstance();
        // Deleting the engine also closes the colour library's instance, and 0 stands for none.
        EXPECT_EQ(ColorEngine::LibraryInstance(), 0u);
        // The old pointer is dead after DeleteInstance, so the engine has to be fetched again.
        engine = ColorEngine::Instance(0, 1);
        EXPECT_EQ(engine->GetStartupStatus(), 0);
        // kept still holds the first engine's transform, so its address is taken and a different
        // pointer shows that the new engine did not inherit the old cache.
        EXPECT_NE(engine->GetTransform({{srgb, 1, {}}, {srgb, 2, {}}}, 0).Get(), kept.Get());
    }
    kept.Reset(); // released after the engine that made it is gone
}

TEST(ColorEngineLifecycleTest, AColourFolderNameLongerThanASlotIsNotUsed) {
    // The same folder reached through a name of 255 characters is used; one
    // of 256 is not (a cut name would be another folder).
    for (const size_t length : {size_t(255), size_t(256)}) {
        SCOPED_TRACE(length);
        const lumora::test::TempFolder base;
        const std::string tail = "/spool/drivers/color";
        std::string root = base.path().string() + "/";
        // Pads the name to the exact length. The tail has 20 characters, so with a base of 30 the
        // padding is 205 for the 255 case and 206 for 256. The base must leave room for the tail,
        // or the subtraction would wrap.
        root += std::string(length - tail.size() - root.size(), 'd');
        const fs::path color = root + tail;
        ASSERT_EQ(color.string().size(), length);
        fs::create_directories(color);
        // Both rounds get the same profiles, so the length of the name is the only thing that can
        // make the second one fail.
        for (const auto& entry : fs::directory_iterator(LUMORA_TEST_COLOR_FOLDER))
            fs::copy_file(entry.path(), color / entry.path().filename());
        // The variable names only the root; the engine itself adds "/spool/drivers/color", which
        // is why the length is measured on the full path.
        setenv("LUMORA_SYSTEM_DIR", root.c_str(), 1);
        ColorEngine* engine = ColorEngine::Instance(0, 1);
        if (length == 255) {
            EXPECT_EQ(engine->GetStartupStatus(), 0);
            EXPECT_EQ(engine->GetDirectoryCount(), 1);
            EXPECT_EQ(engine->GetDirectory(0), color.string());
        } else {
            EXPECT_NE(engine->GetStartupStatus(), 0);
            // With its only folder refused the engine still answers calls, but reports a failed
            // start and has no looks to list.
            EXPECT_TRUE(engine->GetLookList().empty());
            for (int i = 0; i < engine->GetDirectoryCount(); ++i)
                EXPECT_NE(engine->GetDirectory(i), color.string().substr(0, 255));
        }
        // The engine goes first, then the table and the variable, so the next length starts with
        // nothing remembered. The temporary folder is removed only after that, at the end of the
        // round.
        ColorEngine::DeleteInstance();
        StaticProfileTable::Clear();
        unsetenv("LUMORA_SYSTEM_DIR");
    }
}
