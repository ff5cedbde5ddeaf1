// A test program's own environment: the build's folders unless whoever
// started it named others (the journeys under ThreadSanitizer name the
// instrumented programs' folder), and always the time zone the tests' dates
// are written in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kProbe = "LUMORA_TEST_ENVIRONMENT_PROBE";

// This program started again with the environment changed as the command's
// `env` arguments say: what its probe run found.
std::string FoundByAProbeRun(const std::string& envArguments) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "no program";
    self[n] = '\0';
    const std::string command = "env " + envArguments + " " + kProbe + "=1 '" + self +
                                "' --gtest_filter=TestEnvironment.* 2>/dev/null | grep '^found '";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
}

} // namespace

TEST(TestEnvironment, AFolderTheStarterNamesIsKeptAndTheTimeZoneIsTheTests) {
    if (std::getenv(kProbe)) {
        std::printf("found %s | %s | %s\n", EnvironmentValue("LUMORA_PROGRAM_DIR").c_str(),
                    EnvironmentValue("LUMORA_BUILD_DIR").c_str(), EnvironmentValue("TZ").c_str());
        return;
    }
    const std::string build = EnvironmentValue("LUMORA_BUILD_DIR");
    EXPECT_EQ(FoundByAProbeRun("-u LUMORA_PROGRAM_DIR -u LUMORA_BUILD_DIR TZ=Europe/Paris"),
              "found " + build + "/bin | " + build + " | UTC\n");
    EXPECT_EQ(FoundByAProbeRun("LUMORA_PROGRAM_DIR=/elsewhere/bin LUMORA_BUILD_DIR=/elsewhere TZ=Europe/Paris"),
              "found /elsewhere/bin | /elsewhere | UTC\n");
}
