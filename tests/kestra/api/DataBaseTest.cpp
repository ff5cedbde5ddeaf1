// Filter files and the filter data base folder.
#include "KestraTestSupport.h"
#include "PsfStorage.h"
#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace kestratest;
namespace fs = std::filesystem;

namespace {

// Runs the store and load calls against a temporary folder tree, with two environment variables
// pointing the library at its preference and system folders. Tests choose the data base folder by
// writing the preference file, or leave it out to get the system folder, then compare paths,
// statuses and file bytes. The variables are set before the caller is made and removed after it
// ends. The base class counts live buffers at the end, so each test must free the filters it loads
// or makes.
class FilterFiles : public KestraTest {
protected:
    void SetUp() override {
        setenv("LUMORA_PREF_DIR", (root_ / "prefs").c_str(), 1);
        setenv("LUMORA_SYSTEM_DIR", (root_ / "system").c_str(), 1);
        // Only the preference folder is made here. The system folder stays absent until a test
        // creates it, and one test relies on that.
        fs::create_directories(root_ / "prefs");
        KestraTest::SetUp();
    }
    void TearDown() override {
        KestraTest::TearDown();
        unsetenv("LUMORA_PREF_DIR");
        unsetenv("LUMORA_SYSTEM_DIR");
    }
    // Opening the stream truncates the file, so each call replaces the former setting. The stream
    // closes on return, which puts the text on disk before the library reads it.
    void setPsfPath(const std::string& folder) {
        std::ofstream ini(root_ / "prefs" / "vxfilter.ini");
        ini << "[FilterFile]\npsf_path=" << folder << "\n";
    }
    // A file that does not open gives an empty vector, which then fails the comparison with real
    // filter bytes.
    static std::vector<uint8_t> bytesOf(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
    lumora::test::TempFolder temp_;
    // Must stay declared after temp_, because members are initialized in order of declaration and
    // this one reads the folder's path.
    const fs::path root_ = temp_.path();
};

} // namespace

TEST_F(FilterFiles, StoreAndLoadByNameUseThePreferenceFolder) {
    fs::create_directories(root_ / "filters");
    setPsfPath((root_ / "filters").string());
    char path[kestra::kDbPathSize];
    ASSERT_TRUE(kestra::PsfFilterDbPath("usm5.flt", path, sizeof path));
    EXPECT_EQ(std::string(path), (root_ / "filters" / "usm5.flt").string());

    const std::vector<uint8_t> in = WriteFilterBuffer(sharpeningSpec());
    const PSFFilter f = load(in);
    EXPECT_EQ(PSFStoreFilterToDB(f, "usm5.flt"), PSFSuccess);
    // The stored file must equal the loaded buffer byte for byte, so loading and storing lose and
    // add nothing.
    EXPECT_EQ(bytesOf(root_ / "filters" / "usm5.flt"), in);
    PSFFilter back = 0;
    EXPECT_EQ(PSFLoadFilterFromDB(caller_, "usm5.flt", &back), PSFSuccess);
    EXPECT_EQ(store(back), in);
    EXPECT_EQ(PSFFreeFilter(back), PSFSuccess);
    EXPECT_EQ(PSFFreeFilter(f), PSFSuccess);
}

TEST_F(FilterFiles, WithoutAPreferenceTheSystemFolderHoldsTheDataBase) {
    char path[kestra::kDbPathSize];
    ASSERT_TRUE(kestra::PsfFilterDbPath("usm5.flt", path, sizeof path));
    EXPECT_EQ(std::string(path), (root_ / "system" / "orvex" / "vxfms" / "usm5.flt").string());
    setPsfPath(""); // an empty value counts as none
    ASSERT_TRUE(kestra::PsfFilterDbPath("usm5.flt", path, sizeof path));
    EXPECT_EQ(std::string(path), (root_ / "system" / "orvex" / "vxfms" / "usm5.flt").string());
    // Ten bytes cannot hold the full path, and the call answers false instead of passing off a cut
    // path as a result.
    EXPECT_FALSE(kestra::PsfFilterDbPath("usm5.flt", path, 10));

    const PSFFilter f = load(sharpeningSpec());
    EXPECT_EQ(PSFStoreFilterToDB(f, "usm5.flt"), PSFErrFilterFile); // the folder is not there yet
    // Storing does not create the folder, so the same call succeeds only after this line.
    fs::create_directories(root_ / "system" / "orvex" / "vxfms");
    EXPECT_EQ(PSFStoreFilterToDB(f, "usm5.flt"), PSFSuccess);
    EXPECT_TRUE(fs::exists(root_ / "system" / "orvex" / "vxfms" / "usm5.flt"));
    PSFFilter back = 0;
    EXPECT_EQ(PSFLoadFilterFromDB(caller_, "usm5.flt", &back), PSFSuccess);
    EXPECT_EQ(PSFFreeFilter(back), PSFSuccess);
    EXPECT_EQ(PSFFreeFilter(f), PSFSuccess);
}

TEST_F(FilterFiles, EveryFileFailureAnswers1049) {
    const PSFFilter f = load(sharpeningSpec());
    PSFFilter g = 0;
    const std::string missing = (root_ / "missing.flt").string();
    EXPECT_EQ(PSFLoadFilter(caller_, missing.c_str(), nullptr, &g), PSFErrFilterFile);
    EXPECT_EQ(PSFLoadFilter(caller_, root_.c_str(), nullptr, &g), PSFErrFilterFile); // a folder
    EXPECT_EQ(PSFLoadFilterFromDB(caller_, "missing.flt", &g), PSFErrFilterFile);
    EXPECT_EQ(PSFStoreFilter(f, (root_ / "no" / "such" / "x.flt").c_str(), nullptr), PSFErrFilterFile);
    EXPECT_EQ(PSFStoreFilter(f, nullptr, nullptr), PSFErrFilterFile);
    // g is shared by the failing loads above, so this shows that none of them left a handle in it.
    EXPECT_EQ(g, 0u);

    // A file that is not a filter is bad data, not a file failure.
    const fs::path junk = root_ / "junk.flt";
    // The unnamed stream is destroyed at the end of the statement, so the text is written out
    // before the load.
    std::ofstream(junk) << "not a filter";
    EXPECT_EQ(PSFLoadFilter(caller_, junk.c_str(), nullptr, &g), PSFErrFilterUnusable);

    // A file written and read back whole.
    const fs::path good = root_ / "good.flt";
    EXPECT_EQ(PSFStoreFilter(f, good.c_str(), nullptr), PSFSuccess);
    EXPECT_EQ(PSFLoadFilter(caller_, good.c_str(), nullptr, &g), PSFSuccess);
    EXPECT_EQ(bytesOf(good), WriteFilterBuffer(sharpeningSpec()));
    EXPECT_EQ(PSFFreeFilter(g), PSFSuccess);

    // A filter that cannot be stored leaves no file behind.
    const PSFFilter bare = make(false);
    // make(false) builds a filter without a kernel table. The refusal must come before the file is
    // created, as the next check shows.
    EXPECT_EQ(PSFStoreFilter(bare, (root_ / "bare.flt").c_str(), nullptr), PSFErrFilterNotInitialized);
    EXPECT_FALSE(fs::exists(root_ / "bare.flt"));
    EXPECT_EQ(PSFFreeFilter(bare), PSFSuccess);
    EXPECT_EQ(PSFFreeFilter(f), PSFSuccess);
}
