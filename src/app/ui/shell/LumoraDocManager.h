#pragma once
// The document manager: a folder opens as a contact sheet, a file by its
// extension (case-blind); what opens joins the recent-file list. File >
// Close asked while a nested loop runs closes the document that was active
// then, once no loop runs (NestedLoops); Window > Close All closes every
// document then.
//
// The last document asked to open is the one in front: an open whose
// progress window let a later one open (a path handed over meanwhile)
// leaves that one in front when it ends, and with it the commands.
//
// A document may open while others are asked whether to save (a later
// start hands its path over inside the question's loop): a round of closes
// asks only the documents that were open when it began, and a path handed
// over during the quit's round ends the quit, the program showing it. A
// path handed over while any close asks, naming the document asked about,
// opens again once the answer has closed it.
#include <wx/docview.h>
#include <wx/weakref.h>

#include <cstdint>
#include <string>
#include <vector>

class LumoraDocManager : public wxDocManager {
public:
    LumoraDocManager();
    // The five templates in their order (folder, TIFF, raw, JPEG,
    // automation).
    void RegisterTemplates();
    wxDocTemplate* FindTemplateForPath(const wxString& path) override;
    wxDocument* CreateDocument(const wxString& path, long flags = 0) override;
    void AddFileToHistory(const wxString& file) override;

    // Closes the documents open now, each asked as File > Close asks it
    // (force: whatever it answers). Whether all of them closed.
    bool CloseOpenDocuments(bool force);
    // The documents' part of a quit: whether none is left open, so the
    // quit may go on. A path handed over while the questions were up ends
    // the quit: its document is left open, or opened again when the
    // question about it closed it (the folder asked about, handed over
    // once more). With force everything closes.
    bool CloseForQuit(bool force);

    // Opens a path a later start or an automation client handed over: a
    // folder as a contact sheet, an image as a preview (one open already
    // comes forward) once the sender has its answer; a path that is not
    // there is said to be so then. Whether the path is there.
    bool OpenHandedOver(const std::string& path);

    // Held while a document asks whether to save its changes before it
    // closes: a path handed over meanwhile that names the document is
    // noted here.
    class SaveQuestion {
    public:
        explicit SaveQuestion(wxDocument& doc);
        ~SaveQuestion();
        SaveQuestion(const SaveQuestion&) = delete;
        SaveQuestion& operator=(const SaveQuestion&) = delete;
        // The path naming the document handed over meanwhile; "" when none.
        const std::string& HandedOver() const { return handedOver_; }

    private:
        friend class LumoraDocManager;
        LumoraDocManager* manager_;
        wxDocument* doc_;
        std::string handedOver_;
    };
    // A document whose question noted a path goes (the answer closed it):
    // the path opens again once the close is over.
    void OpenAgainWhenGone(const std::string& path);

private:
    void OnCloseCommand(wxCommandEvent& event);
    void OnCloseAllCommand(wxCommandEvent& event);

    // Opens asked for so far, and the last document opened with the number
    // of the open that asked for it.
    std::uint64_t opensAsked_ = 0;
    std::uint64_t lastOpenAsked_ = 0;
    wxWeakRef<wxDocument> lastOpened_;
    // The quit's questions are up, and the paths handed over meanwhile.
    bool quitting_ = false;
    std::vector<std::string> handedDuringQuit_;
    // The questions up now, the innermost last.
    std::vector<SaveQuestion*> questions_;
};
