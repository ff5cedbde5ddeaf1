/*
 * Turns the items and commands of other processes into calls on the target, gated by a phase that
 * moves from starting through running to ending. Requests and pokes that carry a path meet in one
 * routine, which takes it only while running and leaves the opening to the target. An unknown item
 * yields false and leaves the answer untouched.
 */
#include "AutomationServer.h"

#include "DocumentPath.h"
#include "ProfileItem.h"
#include "ProfileItemManager.h"

namespace {

// The folder File > Open starts in after a path was handed over: a folder
// itself, a file's own folder.
std::string OpenDialogFolderFor(const std::string& path, bool folder) {
    std::string kept = DocumentPath::Normalized(path);
    if (folder) return kept;
    // "/a/b.jpg" gives "/a", and "/b.jpg" gives "/" rather than an empty string.
    const size_t slash = kept.find_last_of('/');
    if (slash == std::string::npos) return kept;
    return slash == 0 ? std::string("/") : kept.substr(0, slash);
}

} // namespace

void AutomationServer::SetReady() {
    // Only a starting server becomes ready, so a late call cannot reopen one that is ending.
    if (phase_ == Phase::kStarting) phase_ = Phase::kRunning;
}

void AutomationServer::SetEnding() { phase_ = Phase::kEnding; }

bool AutomationServer::TakePath(const std::string& path) {
    if (phase_ != Phase::kRunning || path.empty()) return false;
    // A path that is not there is told to the user, not kept for File > Open.
    target_.OpenDocument(path, [path](bool folder) {
        // The path is captured by value because this may run after TakePath has returned.
        ProfileItemManager().SetString(PI_LAST_FILE_OPEN_PATH, OpenDialogFolderFor(path, folder));
    });
    return true;
}

bool AutomationServer::OnRequest(const std::string& item, std::string& answer) {
    if (item == kVisibleItem) {
        answer = target_.IsMainFrameVisible() ? "1" : "0";
        return true;
    }
    if (item == kReadyItem) {
        answer = IsReady() ? "1" : "0";
        return true;
    }
    const std::string prefix = kOpenFolderRequestPrefix;
    // The prefix ends in a space, so a bare "OpenFolder" is an unknown item here.
    if (item.compare(0, prefix.size(), prefix) == 0) {
        answer = TakePath(item.substr(prefix.size())) ? "1" : "0";
        return true;
    }
    return false;
}

bool AutomationServer::OnPoke(const std::string& item, const std::string& value) {
    if (item == kVisibleItem) {
        if (value != "1" && value != "0") return false;
        const bool show = value == "1";
        if (show != target_.IsMainFrameVisible()) target_.ShowMainFrame(show);
        return true;
    }
    if (item == kOpenFolderItem) return TakePath(value);
    return false;
}

bool AutomationServer::OnExecute(const std::string& command) {
    if (command != kRaiseCommand) return false;
    target_.BringForward();
    return true;
}
