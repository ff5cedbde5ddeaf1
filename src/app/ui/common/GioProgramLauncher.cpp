/*
 * Asks GIO which program opens a type or a file, and starts named programs through wxWidgets.
 * StartProgram first checks with CanStart that there is something to run, while
 * OpenWithAssociatedProgram leaves both the choice and the start to the desktop.
 */
#include "GioProgramLauncher.h"

#include <gio/gio.h>
#include <wx/utils.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    // Folders can carry the execute permission too, so the file must also be a regular one.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The started process only reports a missing program after the fork, so the
// program is looked for first: a path as it stands, a bare name along PATH.
bool CanStart(const std::string& program) {
    if (program.empty()) return false;
    if (program.find('/') != std::string::npos) return IsExecutableFile(program);
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "";
    size_t start = 0;
    // The end itself counts as a start, so an empty PATH or one ending in a colon still yields a
    // last, empty entry.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        // An empty entry means the current folder: "/usr/bin::/bin" is searched as /usr/bin, then
        // ".", then /bin.
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        // NOLINTNEXTLINE(performance-inefficient-string-concatenation): one path per folder of PATH
        if (IsExecutableFile(folder + "/" + program)) return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::string GioProgramLauncher::DefaultApplicationFor(const std::string& mimeType) {
    gchar* type = g_content_type_from_mime_type(mimeType.c_str());
    GAppInfo* app = g_app_info_get_default_for_type(type ? type : mimeType.c_str(), FALSE);
    g_free(type);
    if (!app) return {};
    const char* executable = g_app_info_get_executable(app);
    // The name belongs to app, so it is copied before app is released.
    std::string result = executable ? executable : "";
    g_object_unref(app);
    return result;
}

bool GioProgramLauncher::StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
    if (!CanStart(program)) return false;
    std::vector<const char*> argv;
    argv.push_back(program.c_str());
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    // The list must end in a null pointer; the others point into the caller's strings, which
    // outlive the call.
    argv.push_back(nullptr);
    // An asynchronous start returns the process id, or 0 when it fails.
    return wxExecute(argv.data(), wxEXEC_ASYNC) > 0;
}

bool GioProgramLauncher::OpenWithAssociatedProgram(const std::string& path) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
        g_clear_error(&error);
        return false;
    }
    const gboolean launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
    g_free(uri);
    g_clear_error(&error);
    return launched != FALSE;
}
