// Every exported name resolves in the built files, and the module the camera
// interface loads works on the same library state as the linked library.
#include "CmsTestSupport.h"

#include <dlfcn.h>

using namespace cmstest;

namespace {

// Opens the built library and the camera module at run time and looks up their exported names,
// then uses the module's functions together with those of the linked library. Handles made on one
// side are passed to the other, which works only if both share one state. The error-text function
// is called through both, since its argument order differs between them, and then tested at its
// limits.
const char* const kLibraryNames[] = {"SpInitialize",
                                     "SpTerminate",
                                     "SpInitThread",
                                     "SpTermThread",
                                     "SpGetErrorText",
                                     "SpProfileGetDefaultDB",
                                     "SpProfileSearch",
                                     "SpProfileLoadProfile",
                                     "SpProfileLoadFromBuffer",
                                     "SpProfileLoadHeader",
                                     "SpProfileFree",
                                     "SpProfileGetProfileSize",
                                     "SpProfileSaveToBuffer",
                                     "SpProfileGetHeader",
                                     "SpTagExists",
                                     "SpTagGetById",
                                     "SpTagFree",
                                     "SpXformGet",
                                     "SpXformFree",
                                     "SpXformGetChannels",
                                     "SpCombineXforms",
                                     "SpEvaluate",
                                     "allocBufferHandle",
                                     "lockBuffer",
                                     "unlockBuffer",
                                     "freeBuffer",
                                     "allocBufferPtr",
                                     "freeBufferPtr",
                                     "unlockBufferPtr",
                                     "getHandleFromPtr",
                                     "allocSysBufferPtr",
                                     "freeSysBufferPtr",
                                     "VxThreadMemCreate",
                                     "VxThreadMemFind",
                                     "VxThreadMemUnlock",
                                     "VxThreadMemDestroy",
                                     "VxInitializeCriticalSection",
                                     "VxDeleteCriticalSection",
                                     "VxFileSize",
                                     "VxFileOpen",
                                     "VxFileRead",
                                     "VxFileWrite",
                                     "VxFileClose",
                                     "VxOpen",
                                     "Vx_read",
                                     "Vx_write",
                                     "Vx_skip",
                                     "Vx_close",
                                     "VxGetCString",
                                     "VxGetProductVersion",
                                     "VxReadStringPreference",
                                     "VxGetCurrentProcessId",
                                     "VxGetCurrentThreadId",
                                     "VxGetLocalTime",
                                     "VxItoa",
                                     "VxAtoi",
                                     "VxMemCpy",
                                     "VxMemSet",
                                     "Vx_swab16",
                                     "Vx_swab32",
                                     "VxFindResource",
                                     "VxSizeofResource",
                                     "VxLoadResource",
                                     "VxFreeResource",
                                     "VxGetModuleHandle",
                                     "VxGetSystemDirectory"};

// In the order the camera interface binds them.
const char* const kModuleNames[] = {"SpInitialize",         "SpXformFree", "SpEvaluate",    "SpProfileLoadHeader",
                                    "SpProfileLoadProfile", "SpXformGet",  "SpProfileFree", "SpXformGetChannels",
                                    "SpCombineXforms",      "SpTerminate", "SpGetErrorText"};

// Owns one dlopen handle for the length of a test. A failed open leaves the handle null, which the
// test must check before using it. Pointers obtained from the handle must not be called after the
// Module is gone.
struct Module {
    // RTLD_NOW resolves the file's undefined functions at once, so a missing one fails the open
    // and not a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
    explicit Module(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Module() {
        if (handle) dlclose(handle);
    }
    void* handle;
};

} // namespace

TEST(CmsExports, LibraryExportsEveryName) {
    Module lib(programDir() + "/libORVEXCMS.so");
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    // Uses EXPECT so that one run reports all the missing names, not just the first.
    for (const char* name : kLibraryNames) EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;
}

TEST(CmsExports, ModuleExportsItsElevenEntryPointsAndSharesTheLibrary) {
    Module mod(programDir() + "/OrvexCMSC.so");
    ASSERT_NE(mod.handle, nullptr) << dlerror();
    for (const char* name : kModuleNames) EXPECT_NE(dlsym(mod.handle, name), nullptr) << name;

    // A profile loaded through the module is a profile of the linked library:
    // one library per process.
    using Init = SpStatus (*)(SpInstance*, void*, void*);
    using Load = SpStatus (*)(SpInstance, const char*, const SpFileProps*, SpProfile*);
    using Text = SpStatus (*)(SpStatus, char*, int32_t);
    // dlsym returns an untyped pointer and nothing checks the cast. The aliases above must
    // therefore match the module's own signatures, including the error-text order that differs
    // from the library's.
    auto init = reinterpret_cast<Init>(dlsym(mod.handle, "SpInitialize"));
    auto loadProfile = reinterpret_cast<Load>(dlsym(mod.handle, "SpProfileLoadProfile"));
    auto text = reinterpret_cast<Text>(dlsym(mod.handle, "SpGetErrorText"));
    SpInstance inst = 0;
    ASSERT_EQ(init(&inst, nullptr, nullptr), SpStatSuccess);
    // A zeroed property block is passed here, where the shared load helper passes null.
    SpFileProps block{};
    SpProfile p = 0;
    ASSERT_EQ(loadProfile(inst, staticProfile("ORVEX_sRGB.icm").c_str(), &block, &p), SpStatSuccess);
    uint32_t size = 0;
    // From here on the linked library's functions receive the handles the module created. Separate
    // state in the module would leave the profile and the instance unknown to them.
    EXPECT_EQ(SpProfileGetProfileSize(p, &size), SpStatSuccess);
    // The reported size must equal the file's length, which shows that the handle leads to the
    // right profile and not merely to a valid one.
    EXPECT_EQ(size, readBytes(staticProfile("ORVEX_sRGB.icm")).size());
    // The profile is freed before the instance it was loaded under is terminated.
    EXPECT_EQ(SpProfileFree(&p), SpStatSuccess);
    EXPECT_EQ(SpTerminate(&inst), SpStatSuccess);

    // The module's error text takes (code, buffer, length); the library's
    // (code, length, buffer).
    char viaModule[128] = {}, viaLibrary[128] = {};
    // Both calls ask for the same code with a buffer of 128 bytes, so the two texts can be
    // compared directly.
    EXPECT_EQ(text(SpStatNotAProfile, viaModule, sizeof viaModule), SpStatSuccess);
    EXPECT_EQ(SpGetErrorText(SpStatNotAProfile, sizeof viaLibrary, viaLibrary), SpStatSuccess);
    EXPECT_STREQ(viaModule, viaLibrary);
    // Two empty strings would also compare equal, so the text must hold something.
    EXPECT_GT(std::string(viaModule).size(), 0u);
}

TEST(CmsExports, ErrorTextIsCutToTheBufferAndSaysSo) {
    char small[8];
    // A short buffer still gets the start of the message, with a status that tells the caller it
    // was cut.
    EXPECT_EQ(SpGetErrorText(SpStatNotAProfile, sizeof small, small), SpStatBufferTooSmall);
    // Seven characters and the terminator fill the eight bytes. A missing terminator would send
    // this read past the array.
    EXPECT_EQ(std::string(small).size(), 7u);
    char unknown[64];
    // A code without a known message is not an error: the call succeeds and the text contains the
    // number itself.
    EXPECT_EQ(SpGetErrorText(4242, sizeof unknown, unknown), SpStatSuccess);
    EXPECT_NE(std::string(unknown).find("4242"), std::string::npos);
    // With a length of zero there is no room even for a terminator, so the arguments are refused.
    EXPECT_EQ(SpGetErrorText(0, 0, unknown), SpStatBadArgument);
}
