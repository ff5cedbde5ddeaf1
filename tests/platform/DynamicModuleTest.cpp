/*
 * Checks how a module name becomes a file name, where the module is looked for, and how load and
 * symbol errors come back. Load hands out a module object that then binds functions by name, with
 * Win32 error codes in err and text in detail. The program folder comes from LUMORA_PROGRAM_DIR,
 * so tests that change it hold a guard that puts the old value back.
 */
#include "DynamicModule.h"
#include "TempFolder.h"
#include "Win32Error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace lumora;

namespace {
// Points LUMORA_PROGRAM_DIR somewhere else for one test.
struct ProgramDir {
    std::string old;
    // Tells an unset variable from one set to an empty string, so that the destructor can restore
    // either state.
    bool had;
    explicit ProgramDir(const std::string& dir) {
        const char* v = std::getenv("LUMORA_PROGRAM_DIR");
        had = v != nullptr;
        // Copied before setenv runs, because the pointer getenv gave may no longer hold the old
        // value afterwards.
        if (had) old = v;
        setenv("LUMORA_PROGRAM_DIR", dir.c_str(), 1);
    }
    ~ProgramDir() {
        if (had)
            setenv("LUMORA_PROGRAM_DIR", old.c_str(), 1);
        else
            unsetenv("LUMORA_PROGRAM_DIR");
    }
};
} // namespace

TEST(DynamicModule, FileNameForAName) {
    // A .dll ending in either case is replaced by .so and an existing .so is kept. Any other
    // dotted part counts as the name, so a.b becomes a.b.so.
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"OrvexCMSC", "OrvexCMSC.so"},
        {"OrvexCMSC.dll", "OrvexCMSC.so"},
        {"ZynWren4.DLL", "ZynWren4.so"},
        {"TalpSharp.so", "TalpSharp.so"},
        {"a.b", "a.b.so"},
    };
    for (const auto& c : cases) EXPECT_EQ(DynamicModule::fileNameFor(c.name), c.file) << c.name;
}

TEST(DynamicModule, LoadsByNameFromTheProgramFolderAndBindsFunctions) {
    for (const char* name : {"LumoraTestModule", "LumoraTestModule.dll"}) {
        // Starts at a value other than 0, so the check for 0 below shows that load wrote it.
        uint32_t err = 99;
        std::string detail;
        auto m = DynamicModule::load(name, err, nullptr, &detail);
        ASSERT_TRUE(m) << name << ": " << detail;
        EXPECT_EQ(err, 0u);
        auto fn = m->function<int (*)()>("LumoraTestModuleAnswer", err);
        ASSERT_NE(fn, nullptr);
        EXPECT_EQ(err, 0u);
        EXPECT_EQ(fn(), 42);
        EXPECT_EQ(m->symbol("NoSuchEntryPoint", err), nullptr);
        EXPECT_EQ(err, win32::ERROR_PROC_NOT_FOUND);
    }
}

TEST(DynamicModule, MissingOrBrokenModulesAreErrors) {
    test::TempFolder dir;
    ProgramDir pd(dir.path());
    uint32_t err = 0;
    std::string detail;
    EXPECT_FALSE(DynamicModule::load("LumoraNoSuchModule", err, nullptr, &detail));
    EXPECT_EQ(err, win32::ERROR_MOD_NOT_FOUND);
    EXPECT_FALSE(detail.empty());

    // The file exists this time but cannot be loaded. The code is the same as for a missing
    // module, so only detail can tell which file was at fault.
    dir.write("Broken.so", "this is not a shared object");
    err = 0;
    EXPECT_FALSE(DynamicModule::load("Broken.dll", err, nullptr, &detail));
    EXPECT_EQ(err, win32::ERROR_MOD_NOT_FOUND);
    EXPECT_NE(detail.find("Broken.so"), std::string::npos) << detail;
}

TEST(DynamicModule, ProgramFolderFollowsTheEnvironment) {
    test::TempFolder dir;
    {
        ProgramDir pd(dir.path().string() + "/");
        EXPECT_EQ(DynamicModule::programFolder(), dir.path());
    }
    // The guard is made for its destructor, which restores the earlier value. The next line then
    // removes the variable, so the folder of the running program is what remains.
    ProgramDir none("");
    unsetenv("LUMORA_PROGRAM_DIR");
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(DynamicModule::programFolder(), exe.parent_path().string());
}

TEST(DynamicModule, ALibraryFindsModulesInItsOwnFolder) {
    test::TempFolder dir;
    ProgramDir pd(dir.path()); // the program folder holds nothing
    uint32_t err = 0;
    // Any address inside the platform library: its folder is build/bin.
    const void* anchor = reinterpret_cast<const void*>(&DynamicModule::programFolder);
    auto m = DynamicModule::load("LumoraTestModule", err, anchor);
    ASSERT_TRUE(m);
    // LUMORA_BUILD_DIR must be set here. The path is made canonical so that links or dot parts in
    // it do not spoil the text comparison.
    const std::string bin = std::filesystem::canonical(std::getenv("LUMORA_BUILD_DIR") + std::string("/bin")).string();
    EXPECT_EQ(m->path(), bin + "/LumoraTestModule.so");
}
