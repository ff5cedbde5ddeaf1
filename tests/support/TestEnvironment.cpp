// The environment every test program of a build runs in, set by the program
// itself before anything of the tests runs: the time zone the tests' dates
// are written in, the folder of the build's programs and modules, the build
// tree and the test data. ctest starts the programs with nothing more than
// its own environment, and a developer who starts one from a shell
// (build/tests/core_tests --gtest_filter=...) gets the same: no test reads a
// folder that only one of the two ways gives it.
#include <cstdlib>

namespace {

// Before the other initialisers of the program (the toolkit's, a test file's
// statics), so that none of them sees another environment. The folders are
// the build's unless the starter named others (the journeys under
// ThreadSanitizer name the instrumented programs' folder); the time zone is
// the tests' whatever the starter's.
__attribute__((constructor(101))) void SetTheBuildsTestEnvironment() {
    ::setenv("TZ", "UTC", 1);
    ::setenv("LUMORA_PROGRAM_DIR", LUMORA_TEST_BUILD_DIR "/bin", 0);
    ::setenv("LUMORA_BUILD_DIR", LUMORA_TEST_BUILD_DIR, 0);
    ::setenv("LUMORA_TEST_DATA", LUMORA_TEST_SOURCE_DIR "/tests/data", 0);
}

} // namespace
