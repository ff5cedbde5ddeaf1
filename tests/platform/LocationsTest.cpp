/*
 * Checks where the program looks for its folders and files: first with each override set, then
 * with the fallbacks, and last for newly made temporary files. Every test changes the environment
 * through its own Env object before it asks Locations for a path, and the answers follow the
 * values set at that moment.
 */
#include "Locations.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

using lumora::Locations;
namespace fs = std::filesystem;

using Env = lumora::test::ScopedEnvironment;

TEST(Locations, OverridesWin) {
    Env env;
    env.set("LUMORA_PROGRAM_DIR", "/opt/a/bin");
    env.set("LUMORA_SYSTEM_DIR", "/srv/system");
    env.set("LUMORA_CONFIG_FILE", "/etc/l.conf");
    env.set("LUMORA_PREF_DIR", "/var/pref");
    env.set("TMPDIR", "/scratch");
    env.set("XDG_RUNTIME_DIR", "/run/user/7");
    EXPECT_EQ(Locations::ProgramDir(), fs::path("/opt/a/bin"));
    EXPECT_EQ(Locations::SystemDir(), fs::path("/srv/system"));
    // The color folder has no variable of its own here; it hangs below the system folder and moves
    // with it.
    EXPECT_EQ(Locations::ColorDir(), fs::path("/srv/system/spool/drivers/color"));
    EXPECT_EQ(Locations::ConfigFile(), fs::path("/etc/l.conf"));
    EXPECT_EQ(Locations::PrefDir(), fs::path("/var/pref"));
    EXPECT_EQ(Locations::TempDir(), fs::path("/scratch"));
    EXPECT_EQ(Locations::RuntimeDir(), fs::path("/run/user/7/lumora"));
}

TEST(Locations, DefaultsWhenUnsetOrEmpty) {
    Env env;
    env.set("LUMORA_PROGRAM_DIR", ""); // empty means unset
    env.set("LUMORA_SYSTEM_DIR", nullptr);
    env.set("LUMORA_CONFIG_FILE", nullptr);
    env.set("LUMORA_PREF_DIR", nullptr);
    env.set("XDG_CONFIG_HOME", "/home/u/.cfg");
    env.set("TMPDIR", nullptr);
    env.set("XDG_RUNTIME_DIR", nullptr);

    const fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(Locations::ProgramDir(), exe.parent_path());
    // Goes up from the program's folder: /x/bin/test leads to /x/share/lumora/system.
    EXPECT_EQ(Locations::SystemDir(), (exe.parent_path().parent_path() / "share/lumora/system"));
    EXPECT_EQ(Locations::ConfigFile(), fs::path("/home/u/.cfg/Orvex/Lumora.conf"));
    EXPECT_EQ(Locations::PrefDir(), fs::path("/home/u/.cfg/orvex"));
    EXPECT_EQ(Locations::TempDir(), fs::path("/tmp"));
    // The user id in the name keeps users who share /tmp apart.
    EXPECT_EQ(Locations::RuntimeDir(), fs::path("/tmp/lumora-" + std::to_string(::getuid())));

    // XDG_CONFIG_HOME is used as it stands, while HOME gets .config added to it.
    env.set("XDG_CONFIG_HOME", nullptr);
    env.set("HOME", "/home/v");
    EXPECT_EQ(Locations::ConfigFile(), fs::path("/home/v/.config/Orvex/Lumora.conf"));
    EXPECT_EQ(Locations::PrefDir(), fs::path("/home/v/.config/orvex"));
}

TEST(Locations, TemporaryFilesAreNewAndInTheTemporaryFolder) {
    Env env;
    const lumora::test::TempFolder folder;
    const std::string made = folder.path().string();
    env.set("TMPDIR", made.c_str());
    fs::path a, b;
    // The same prefix twice in a row must give two different files, both already created and open.
    const int fa = Locations::CreateTempFile("vq", a);
    const int fb = Locations::CreateTempFile("vq", b);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), fs::path(made));
    EXPECT_EQ(a.filename().string().rfind("vq", 0), 0u);
    EXPECT_EQ(fs::file_size(a), 0u);
    ::close(fa);
    ::close(fb);

    // Starts filled, so the check below proves that a refused call clears the path. The prefix is
    // refused because its ../ would lead out of the temporary folder.
    fs::path bad("left");
    EXPECT_EQ(Locations::CreateTempFile("../x", bad), -1);
    EXPECT_TRUE(bad.empty());
}
