#include "StartupSequence.h"

#include "LocalizedText.h"
#include "SecondInstance.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "YlmErrp.h"

#include <exception>
#include <ostream>

namespace {

StartupResult Ended(int status, bool firstInstance) { return {false, status, firstInstance}; }

void Report(MessageBoxService& boxes, std::ostream& err, const std::string& english) {
    boxes.ShowWithIcon(english, LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk, MessageBoxService::kStop);
    err << english << '\n';
}

} // namespace

void ReportPathNotThere(MessageBoxService& boxes, std::ostream& err, const std::string& path) {
    Report(boxes, err,
           TranslatedText(IDS_UNABLE_TO_OPEN, {path.substr(path.find_last_of('/') + 1)}) + "\n" +
               TranslatedText(IDS_PATH_NOT_THERE, {path}));
}

void ReportPathNoAnswer(MessageBoxService& boxes, std::ostream& err, const std::string& path) {
    Report(boxes, err,
           TranslatedText(IDS_UNABLE_TO_OPEN, {path.substr(path.find_last_of('/') + 1)}) + "\n" +
               TranslatedText(IDS_PATH_NO_ANSWER, {path}));
}

bool CreateCoreGuarded(StartupSteps& steps, MessageBoxService& boxes, std::ostream& err) {
    std::string code;
    try {
        steps.CreateCore();
        return true;
    } catch (const YlmErrp& e) {
        code = std::to_string(e.GetCode());
    } catch (const std::exception& e) {
        code = e.what();
    } catch (...) {
        // Whatever stopped the core, the user is told the program is not installed right.
        code = "unknown";
    }
    // Without the core nothing can open; say so rather than end silently.
    boxes.ShowWithIcon(LoadTranslatedString(IDS_ERR_NOT_INSTALLED), LoadTranslatedString(IDS_APP_TITLE),
                       MessageBoxService::kOk, MessageBoxService::kStop);
    err << LoadUntranslatedString(IDS_ERR_NOT_INSTALLED) << "\n(error " << code << " while starting the image core)\n";
    return false;
}

StartupResult RunStartup(StartupSteps& steps, InstanceTransport& transport, const std::vector<std::string>& args,
                         const std::string& workingFolder, const std::string& socketPath, MessageBoxService& boxes,
                         std::ostream& err, const std::string& runtimeError) {
    steps.OpenSettings();
    const CommandLine line = ParseCommandLine(args, workingFolder);

    if (!transport.TryTakeLock()) {
        steps.SetAppName(LoadTranslatedString(IDS_APP_TITLE));
        if (!line.error.empty()) {
            Report(boxes, err, line.error);
            return Ended(1, false);
        }
        const SecondInstanceResult second = RunSecondInstance(transport, socketPath, line.paths, boxes, runtimeError);
        if (second.outcome == SecondInstanceResult::kForwarded) return Ended(0, false);
        if (second.outcome == SecondInstanceResult::kFailed) {
            err << second.message << '\n';
            return Ended(1, false);
        }
        // The first instance is gone: this one takes its place.
    }

    if (!steps.RunSplash()) return Ended(1, true);
    steps.SetAppName(LoadTranslatedString(IDS_APP_TITLE));
    if (!line.error.empty()) {
        Report(boxes, err, line.error);
        return Ended(1, true);
    }
    steps.LoadRecentFiles();
    steps.RegisterTemplates();
    if (!steps.LoadMainFrame()) return Ended(1, true);
    steps.StartAutomationServer();
    if (!CreateCoreGuarded(steps, boxes, err)) return Ended(1, true);

    std::string english;
    if (CheckInstallation(steps.ReadInstallation(), boxes, &english) != InstallationVerdict::kOk) {
        if (!english.empty()) err << english << '\n';
        return Ended(1, true);
    }

    std::vector<PathFound> found;
    for (const std::string& path : line.paths) found.push_back(steps.FindPath(path));
    // A path that is not there is no file to come back to.
    for (size_t i = 0; i < line.paths.size(); ++i)
        if (found[i] == PathFound::There) steps.AddToRecentFiles(line.paths[i]);
    if (line.StartsHidden()) {
        // An automation client decides when the frame shows; later starts
        // may hand their paths over from now on.
        steps.SetUserControl(false);
        steps.SetReady();
        return {true, 0, true};
    }

    if (!line.prints.empty()) {
        bool printed = true;
        for (const PrintRequest& request : line.prints) printed = steps.PrintDocument(request) && printed;
        return Ended(printed ? 0 : 1, true);
    }
    std::vector<std::string> unanswered;
    for (size_t i = 0; i < line.paths.size(); ++i) {
        const std::string& path = line.paths[i];
        // A path that is not there (a folder moved or deleted since the
        // link to it was made) is said to be so and left out: the program
        // starts as it would without it.
        if (found[i] == PathFound::NotThere) {
            ReportPathNotThere(boxes, err, path);
            continue;
        }
        // One whose place did not answer at once keeps neither the frame
        // nor later starts waiting: it opens once the program runs.
        if (found[i] == PathFound::NoAnswer) {
            unanswered.push_back(path);
            continue;
        }
        if (!steps.OpenDocument(path)) return Ended(1, true);
    }

    steps.SetUserControl(true);
    steps.ShowMainFrame();
    steps.SetReady();
    steps.UpdateSendToMenuItem();
    for (const std::string& path : unanswered) steps.OpenWhenRunning(path);
    return {true, 0, true};
}
