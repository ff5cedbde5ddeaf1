#pragma once
// How much longer than on an idle machine of eight cores a test's wait may
// last: LUMORA_TEST_TIME_SCALE, or eight over the cores this process may run
// on (never under one). Every limit of a wait for the program's state is
// scaled by it; the limits are meant for a failure to show at all, not to
// time the program.
#include <algorithm>
#include <cstdlib>
#include <sched.h>

inline double TestTimeScale() {
    static const double scale = [] {
        if (const char* v = std::getenv("LUMORA_TEST_TIME_SCALE"); v && std::atof(v) > 0) return std::atof(v);
        cpu_set_t set;
        CPU_ZERO(&set);
        const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
        return std::max(1.0, 8.0 / std::max(cores, 1));
    }();
    return scale;
}
