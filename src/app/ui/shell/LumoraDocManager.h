#pragma once
// The document manager: a folder opens as a contact sheet, a file by its
// extension (case-blind); what opens joins the recent-file list. File >
// Close asked while a nested loop runs closes the document that was active
// then, once no loop runs (NestedLoops); Window > Close All closes every
// document then.
//
// A document may open while others are asked whether to save (a later
// start hands its path over inside the question's loop): a round of closes
// asks only the documents that were open when it began, and the quit's
// round leaves such a document open.
#include <wx/docview.h>

class LumoraDocManager : public wxDocManager {
public:
    LumoraDocManager();
    // The five templates in their order (folder, TIFF, raw, JPEG,
    // automation).
    void RegisterTemplates();
    wxDocTemplate* FindTemplateForPath(const wxString& path) override;
    void AddFileToHistory(const wxString& file) override;

    // Closes the documents open now, each asked as File > Close asks it
    // (force: whatever it answers). Whether all of them closed.
    bool CloseOpenDocuments(bool force);
    // The documents' part of a quit: whether none is left open, so the
    // quit may go on. A document that opened while the questions were up
    // is left open and ends the quit; with force it closes as well.
    bool CloseForQuit(bool force);

private:
    void OnCloseCommand(wxCommandEvent& event);
    void OnCloseAllCommand(wxCommandEvent& event);
};
