#pragma once
// The first instance's side of the automation items: what a Request, a Poke
// and an Execute from another process do. The wxServer's connections call
// these; the frame and the documents answer through the target.
//
// Only a Request is answered: a Poke or an Execute reaches this side, but
// its sender hears nothing back (the toolkit's Poke and Execute return once
// written). So a later start hands each path over on a Request
// ("OpenFolder <path>"), whose answer says whether the path was taken, and
// learns that its other exchanges arrived from the answer to the Request
// after them.
#include <functional>
#include <string>

// The items, as both sides name them.
constexpr const char* kReadyItem = "Ready";
constexpr const char* kVisibleItem = "Visible";
constexpr const char* kOpenFolderItem = "OpenFolder";
constexpr const char* kRaiseCommand = "Raise";
// A Request whose item is this prefix followed by a path opens the path and
// answers "1" once the program has taken it, "0" when it refused it.
constexpr const char* kOpenFolderRequestPrefix = "OpenFolder ";

class AutomationTarget {
public:
    virtual ~AutomationTarget() = default;
    virtual bool IsMainFrameVisible() = 0;
    // true: shown normally; false: hidden.
    virtual void ShowMainFrame(bool show) = 0;
    // Opens the path through the document manager (a folder as a contact
    // sheet, an image as a preview) once the sender has its answer: only
    // then is the path looked at (it may lie on a source that stopped
    // answering, and the answer must not wait on it). A path that is there
    // goes to there first, with whether it is a folder; one that is not is
    // said to be so.
    virtual void OpenDocument(const std::string& path, std::function<void(bool folder)> there) = 0;
    // Restores the frame when iconized and raises the last active top-level
    // window (a modal dialog when one is up).
    virtual void BringForward() = 0;
};

class AutomationServer {
public:
    explicit AutomationServer(AutomationTarget& target) : target_(target) {}

    // Start-up has decided that the program stays (its frame shown, or
    // hidden for an automation client): Ready answers "1" and paths are
    // taken from now on. Before, the start may still end (a print, a failed
    // check, a refused command line), and a path it took would go with it.
    void SetReady();
    // The quit has closed the documents: Ready answers "0" and paths are
    // refused again.
    void SetEnding();
    bool IsReady() const { return phase_ == Phase::kRunning; }

    // Visible → "1"/"0"; Ready → "1"/"0"; "OpenFolder <path>" → "1" once
    // the path is taken, "0" when refused. false for an unknown item.
    bool OnRequest(const std::string& item, std::string& answer);
    // Visible "1"/"0": shows or hides when it differs. OpenFolder (UTF-8
    // path): as the Request, unanswered. false for an unknown item or value,
    // and for a refused path.
    bool OnPoke(const std::string& item, const std::string& value);
    // Raise: brings the program forward.
    bool OnExecute(const std::string& command);

private:
    enum class Phase { kStarting, kRunning, kEnding };

    // Opens a path handed over and stores it as the File > Open folder
    // (item 5) once it is found there; false when the program takes no
    // paths now.
    bool TakePath(const std::string& path);

    AutomationTarget& target_;
    Phase phase_ = Phase::kStarting;
};
