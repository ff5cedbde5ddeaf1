/*
 * Keeps the Send To menu item in step with the program path in the settings and answers questions
 * about that path. The path is read from the settings on every call and nothing is cached here, so
 * a newly stored program counts at once.
 */
#include "SendToMenuItem.h"

#include "LocalizedText.h"
#include "ProfileItem.h"
#include "ProfileItemManager.h"
#include "StringIds.h"
#include "TextSubstitution.h"

#include <sys/stat.h>
#include <unistd.h>

std::string SendToProgramName(const std::string& programPath) {
    const size_t slash = programPath.find_last_of('/');
    return slash == std::string::npos ? programPath : programPath.substr(slash + 1);
}

void UpdateSendToMenuItem(MenuSeam& menu) {
    std::string program;
    ProfileItemManager().GetString(PI_SEND_FILES_TO_PATH, program);
    if (program.empty()) {
        menu.Enable(kSendToCommand, false);
        return;
    }
    const std::string name = SendToProgramName(program);
    menu.Enable(kSendToCommand, true);
    // A path ending in "/" has no file name, so the label is left as it was.
    if (!name.empty())
        menu.SetLabel(kSendToCommand,
                      TranslatedText(IDS_SEND_TO_ITEM, {name, LoadTranslatedString(IDS_SEND_TO_SHORTCUT)}));
}

bool SendToEnabled(bool selectionEmpty) {
    std::string program;
    ProfileItemManager().GetString(PI_SEND_FILES_TO_PATH, program);
    if (selectionEmpty || SendToProgramName(program).empty()) return false;
    struct stat st {};
    return ::stat(program.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string OpenWithFilter() { return LoadTranslatedString(IDS_OPEN_WITH_FILTER); }

std::string OpenWithStartFolder() {
    std::string program;
    ProfileItemManager().GetString(PI_SEND_FILES_TO_PATH, program);
    // "/usr/bin/edit" gives "/usr/bin"; a path without a slash gives an empty string.
    const size_t slash = program.find_last_of('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

bool IsRunnableProgram(const std::string& path) {
    struct stat st {};
    // The regular file test is needed because folders usually carry execute permission too.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

void SetOpenWithProgram(const std::string& path, MenuSeam& mainMenu) {
    ProfileItemManager().SetString(PI_SEND_FILES_TO_PATH, path);
    // Must follow the store, since the update reads the path back from the settings.
    UpdateSendToMenuItem(mainMenu);
}
