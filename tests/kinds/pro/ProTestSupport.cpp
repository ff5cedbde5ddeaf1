/*
 * Gives the tests for the newest models their common ground: a pool with its steps installed, raw
 * files built from a spec, plug-ins loaded from a path, and checks on what a process holds or a
 * file contains. Spec fills in a description that a test may alter before WriteFile puts it on
 * disk. WhatTheProcessHolds is taken before the work under test and passed to HeldSince
 * afterwards, which reports only what is new.
 */
#include "ProTestSupport.h"

#include "WaitUntil.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <vector>

namespace protest {

using namespace NimbalCore;

// The static's initializer runs once, at the first call, and sets the driver folder before the
// steps are installed and the pool is asked for.
ImagePool* Pool() {
    static const bool installed = [] {
#ifdef ZYN_TEST_DRIVER_DIR
        // The drivers built for this test program's sanitizer.
        ::setenv("LUMORA_PROGRAM_DIR", ZYN_TEST_DRIVER_DIR, 1);
#endif
        ProImage::InstallPoolSteps();
        return true;
    }();
    (void)installed;
    return ImagePool::Instance();
}

std::string FaultFolder() {
#ifdef ZYN_TEST_DRIVER_DIR
    return ZYN_TEST_DRIVER_DIR;
#endif
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    return std::string(build ? build : ".") + "/standins/zyndriver";
}

// Gives an empty reference when binding or the context fails; the context is not tried on a
// plug-in that did not bind.
YlmRefPtr<BBPlugIn> PlugInFromFile(const std::string& file) {
    YlmRefPtr<BBPlugIn> plugIn(new BBPlugIn(LoadableModule::CreateFromPath(file.c_str())));
    if (!plugIn->Bind() || plugIn->InitializeContext() != 0) return YlmRefPtr<BBPlugIn>();
    return plugIn;
}

ZproSpec Spec(int32_t model, uint32_t width, uint32_t height, bool mono) {
    ZproSpec spec;
    spec.modelCode = model;
    spec.width = width;
    spec.height = height;
    spec.mono = mono;
    spec.SetDefaults();
    return spec;
}

std::string WriteFile(const lumora::test::TempFolder& folder, const std::string& name, ZproSpec spec) {
    const std::string path = folder.file(name);
    if (!WriteZproFile(path, spec)) throw std::runtime_error("cannot write " + path);
    return path;
}

namespace {

std::set<std::string> Names(const char* folder) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(folder)) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

// Paired with its target, a descriptor number reused for another file still counts as new.
std::set<std::pair<std::string, std::string>> Descriptors() {
    std::set<std::pair<std::string, std::string>> held;
    for (const std::string& fd : Names("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink("/proc/self/fd/" + fd, error);
        // The folder listing's own descriptor is gone by now.
        if (!error) held.emplace(fd, target.string());
    }
    return held;
}

template <typename T> std::set<T> Without(const std::set<T>& now, const std::set<T>& before) {
    std::set<T> left;
    for (const T& x : now)
        if (!before.count(x)) left.insert(x);
    return left;
}

} // namespace

Held WhatTheProcessHolds() { return Held{Names("/proc/self/task"), Descriptors()}; }

Held HeldSince(const Held& before) {
    // Threads may take a moment to end, so this waits for the new ones to go; those still there
    // afterwards are reported.
    lumora::test::WaitUntil([&] { return Without(Names("/proc/self/task"), before.threads).empty(); });
    return Held{Without(Names("/proc/self/task"), before.threads), Without(Descriptors(), before.descriptors)};
}

uint64_t Hash(const void* data, size_t size) {
    uint64_t h = 1469598103934665603ull;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Returns 0 when the file yields fewer bytes than asked for, not the hash of a part.
uint64_t HashFileRange(const std::string& path, uint64_t offset, uint64_t size) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(offset));
    std::vector<char> bytes(size);
    in.read(bytes.data(), std::streamsize(size));
    if (uint64_t(in.gcount()) != size) return 0;
    return Hash(bytes.data(), bytes.size());
}

} // namespace protest
