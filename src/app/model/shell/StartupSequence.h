#pragma once
// The program's start-up in its order: the lock decides first or second
// instance; a second instance forwards its command line; the first shows
// the splash, loads the frame, starts the automation server, creates the
// core, checks the installation and opens its command line. The program
// implements the steps; the order, the failures and their reports are here.
#include "CommandLine.h"
#include "InstallationCheck.h"
#include "InstanceTransport.h"
#include "MessageBoxService.h"

#include <iosfwd>
#include <string>
#include <vector>

// What the file system said of a path given on the command line: no
// answer when it lies on a source that did not answer at once (the start
// waits for none longer: its frame shows first).
enum class PathFound { There, NotThere, NoAnswer };

class StartupSteps {
public:
    virtual ~StartupSteps() = default;
    virtual void OpenSettings() = 0;                      // 1: the settings file
    virtual bool RunSplash() = 0;                         // 3: true when the main frame object exists
    virtual void SetAppName(const std::string& name) = 0; // 4
    virtual void LoadRecentFiles() = 0;                   // 8: eight entries
    virtual void RegisterTemplates() = 0;                 // 9: the five document templates
    virtual bool LoadMainFrame() = 0;                     // 10: the frame's window; then its crop choice
    virtual void StartAutomationServer() = 0;             // 11: replaces a stale socket
    virtual void CreateCore() = 0;                        // 12: pool, memory pool, colour engine, item 32; may throw
    virtual InstallationStatus ReadInstallation() = 0;    // 13
    virtual void AddToRecentFiles(const std::string& path) = 0; // 14
    virtual void SetUserControl(bool user) = 0;                 // 16 (false), 19 (true)
    // 14, 18: whether a folder or file is there, asked once a path.
    virtual PathFound FindPath(const std::string& path) = 0;
    virtual bool OpenDocument(const std::string& path) = 0; // 18
    // A path whose place gave no answer at once, opened by the running
    // program as a handed-over path is: weighed once the window's loop
    // runs, and said not to answer past the program's bound. A path that is
    // there joins the recent files then.
    virtual void OpenWhenRunning(const std::string& path) = 0;
    virtual bool PrintDocument(const PrintRequest& request) = 0; // 18
    virtual void ShowMainFrame() = 0;                            // 19
    // 20, and the end of a hidden start: the program stays, and later
    // starts may hand their paths over. Every road that ends start-up
    // leaves it out, so they wait for the lock instead.
    virtual void SetReady() = 0;
    virtual void UpdateSendToMenuItem() = 0; // 21
};

struct StartupResult {
    bool run = false;           // true: enter the event loop
    int exitStatus = 0;         // when run is false
    bool firstInstance = false; // the lock is held (shut-down clears the server)
};

// args without the program name; socketPath empty when the runtime folder
// was refused, runtimeError then saying why. Failure messages are shown
// through boxes and their English text written to err.
StartupResult RunStartup(StartupSteps& steps, InstanceTransport& transport, const std::vector<std::string>& args,
                         const std::string& workingFolder, const std::string& socketPath, MessageBoxService& boxes,
                         std::ostream& err, const std::string& runtimeError = {});

// The core's creation guarded: any exception shows 60047 and writes it with
// the error's code to err; false then.
bool CreateCoreGuarded(StartupSteps& steps, MessageBoxService& boxes, std::ostream& err);

// Says, in a box and on the error stream, that a path given to the program
// (on its command line or handed over by a later start) is not there.
void ReportPathNotThere(MessageBoxService& boxes, std::ostream& err, const std::string& path);
// The same for a path whose file system gave no answer in time.
void ReportPathNoAnswer(MessageBoxService& boxes, std::ostream& err, const std::string& path);
