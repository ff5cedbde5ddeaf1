// Binding the model driver libraries, the folder scan and the image pool's
// start-up statuses for the drivers.
#include "ProTestSupport.h"

#include "NbErrorCodes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace NimbalCore;
namespace fs = std::filesystem;

// Loads the model driver libraries one at a time, by folder, and through the image pool's
// start-up, and checks which are kept and which status each failure leaves. The pool and the
// driver state belong to the whole process: creating the pool starts the drivers found in the
// program folder, and deleting it closes them. A test that changes the folder or deletes the pool
// must therefore restore both before it ends, or later tests start from its leftovers.
std::string ProgramDir() {
    const char* dir = std::getenv("LUMORA_PROGRAM_DIR");
    return dir ? dir : ".";
}

TEST(BBPlugIn, NamedDriverBindsAsAFileDriver) {
    YlmRefPtr<BBPlugIn> plugIn(new BBPlugIn(LoadableModule::CreateFromPath("ZynWren3.dll")));
    // The function pointers and the driver kind checked below are filled in by Bind, so it has to
    // succeed first.
    ASSERT_TRUE(plugIn->Bind());
    EXPECT_TRUE(plugIn->IsFileDriver());
    EXPECT_FALSE(plugIn->IsCameraDriver());
    EXPECT_NE(plugIn->AllocImage, nullptr);
    EXPECT_EQ(plugIn->reserved, nullptr);
}

TEST(BBPlugIn, MissingModuleOrRequiredExportIsNotUsable) {
    // A plug-in without a module can be constructed; it is Bind that refuses, so callers have to
    // check its answer.
    YlmRefPtr<BBPlugIn> none(new BBPlugIn(YlmRefPtr<LoadableModule>()));
    EXPECT_FALSE(none->Bind());
    YlmRefPtr<BBPlugIn> noKelvin(
        new BBPlugIn(LoadableModule::CreateFromPath((protest::FaultFolder() + "/ZynNoKelvin.so").c_str())));
    // One missing required export is enough to refuse the library, although the exports that were
    // found stay set.
    EXPECT_FALSE(noKelvin->Bind());
    EXPECT_NE(noKelvin->SampleBalance, nullptr); // bound, but not enough
    EXPECT_EQ(noKelvin->SampleBalanceKelvin, nullptr);
}

TEST(BBPlugIn, FolderKeepsOnlyPlugInsThatInitialiseWithZero) {
    lumora::test::TempFolder folder;
    // Of the four entries a.so alone should stay: b.so answers its initialisation with 108, c.so
    // lacks a required export and d.txt is no library.
    fs::create_symlink(ProgramDir() + "/PlugIns/ZynFolder.so", folder.path() / "a.so");
    fs::create_symlink(protest::FaultFolder() + "/ZynInit108.so", folder.path() / "b.so");
    fs::create_symlink(protest::FaultFolder() + "/ZynNoKelvin.so", folder.path() / "c.so");
    folder.write("d.txt", "not a library");
    const auto list = BBPlugIn::LoadFolder(FilePathSpec(folder.path().string()));
    ASSERT_EQ(list.size(), 1u);
    // A plug-in kept by the folder scan has already been initialised, which its non-zero context
    // shows.
    EXPECT_NE(list[0]->GetContext(), 0);
}

TEST(BBPlugIn, EmptyOrMissingFolderGivesNoPlugIns) {
    lumora::test::TempFolder folder;
    EXPECT_TRUE(BBPlugIn::LoadFolder(FilePathSpec(folder.path().string())).empty());
    EXPECT_TRUE(BBPlugIn::LoadFolder(FilePathSpec((folder.path() / "PlugIns").string())).empty());
}

TEST(BBPlugIn, ExtensionIsReadFromTheDriverWithoutDotAndUpperCased) {
    auto plugIn = protest::PlugInFromFile(ProgramDir() + "/PlugIns/ZynFolder.so");
    ASSERT_TRUE(plugIn);
    // The comparison is exact, so the caller has to pass the extension in upper case and without
    // its dot; the lower-case form is refused below.
    EXPECT_TRUE(plugIn->AcceptsExtension("ZPX"));
    EXPECT_FALSE(plugIn->AcceptsExtension("ZYR"));
    EXPECT_FALSE(plugIn->AcceptsExtension("zpx"));
    // A named driver has no extension attribute: it accepts nothing.
    auto named = protest::PlugInFromFile(ProgramDir() + "/ZynWren4.so");
    ASSERT_TRUE(named);
    EXPECT_FALSE(named->AcceptsExtension("ZYR"));
    // Ending the context must also reset it to 0, so the plug-in no longer holds a value the
    // driver has given up.
    EXPECT_EQ(named->TerminateContext(), 0);
    EXPECT_EQ(named->GetContext(), 0);
}

TEST(DriverStartup, DriversNextToTheProgramStartWithStatusZero) {
    ImagePool* pool = protest::Pool();
    EXPECT_EQ(pool->wren3DriverStatus, 0);
    EXPECT_EQ(pool->ploverDriverStatus, 0);
    EXPECT_EQ(pool->wren4DriverStatus, 0);
    // Asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(ProImage::GetFolderPlugIns().size(), 1u);
    EXPECT_TRUE(ProImage::GetFolderPlugIns()[0]->AcceptsExtension("ZPX"));
}

TEST(DriverStartup, MissingRefusedAndFaultyDriversGiveTheirStatuses) {
    protest::Pool();
    lumora::test::TempFolder program;
    // The faults are spread over the three drivers: the first refuses with 101, the second answers
    // 108, and the third cannot be loaded at all.
    fs::create_symlink(protest::FaultFolder() + "/ZynInit101.so", program.path() / "ZynWren3.so");
    fs::create_symlink(protest::FaultFolder() + "/ZynInit108.so", program.path() / "ZynWren4.so");
    // A driver file that is not a library. (A driver missing from the program
    // folder would still be found next to the platform library, which in a
    // build tree is another folder than the test's program folder.)
    program.write("ZynPlover.so", "not a library");
    fs::create_directory(program.path() / "PlugIns");
    fs::create_symlink(protest::FaultFolder() + "/ZynInit108.so", program.path() / "PlugIns" / "x.so");
    // Copied before the variable is overwritten, since the string returned by getenv may not
    // outlive setenv.
    const std::string saved = ProgramDir();
    // The pool has to go before the folder is switched: drivers are started when the pool is
    // created, so a pool that stayed alive would keep the old statuses.
    ImagePool::DeleteInstance();
    ::setenv("LUMORA_PROGRAM_DIR", program.path().c_str(), 1);
    ImagePool* pool = ImagePool::Instance();
    EXPECT_EQ(pool->wren3DriverStatus, NbErrDriverInitRefused);
    EXPECT_EQ(pool->wren4DriverStatus, 0) << "a named driver accepts 108";
    EXPECT_EQ(pool->ploverDriverStatus, NbErrLibraryFailed);
    EXPECT_TRUE(ProImage::GetFolderPlugIns().empty()) << "a folder plug-in answering 108 is dropped";
    // The faulty set is closed before the saved folder is put back, and the fresh pool below
    // proves that the drivers recover in the same process.
    ImagePool::DeleteInstance();
    ::setenv("LUMORA_PROGRAM_DIR", saved.c_str(), 1);
    pool = ImagePool::Instance();
    EXPECT_EQ(pool->wren3DriverStatus, 0);
    EXPECT_EQ(pool->ploverDriverStatus, 0);
    EXPECT_EQ(ProImage::GetFolderPlugIns().size(), 1u);
}

TEST(DriverStartup, ClosingADriverThatNeverStartedDoesNothing) {
    protest::Pool();
    ImagePool::DeleteInstance(); // closes all three
    EXPECT_NO_THROW(ProImage::CloseWren3Driver());
    EXPECT_NO_THROW(ProImage::ClosePloverDriver());
    EXPECT_NO_THROW(ProImage::CloseWren4Driver());
    // Starts the pool and its drivers again for the tests that follow in this process.
    ImagePool::Instance();
}

} // namespace
