#pragma once
// The document manager: a folder opens as a contact sheet, a file by its
// extension (case-blind); what opens joins the recent-file list. File >
// Close asked while a nested loop runs closes the document that was active
// then, once no loop runs (NestedLoops); Window > Close All closes every
// document then.
//
// A path names one document whatever its trailing '/', and the document a
// path names is found by the file it named at the open (DocumentPath): the
// files of the open documents are never looked at again to find it, since
// a source may have stopped answering.
//
// The last document asked to open is the one in front: an open whose
// progress window let a later one open leaves that one in front when it
// ends, and with it the commands.
//
// A path handed over while a progress window pumps (a render under way)
// opens once that work is over, after what came before it: opened inside
// the pump, its own render could not pump, and the program would answer
// nothing (the sender's next exchange among all else) until it was over.
//
// A path a later start hands over during a round of closes (Close All, the
// quit, the frame's close, File > Close, a tab's close: any close while it
// asks whether to save) is shown once the round is over, whatever was
// answered: the document it names comes forward, or opens anew when the
// round closed it. The round asks only the documents open when it began,
// and a path shown after the quit's round ends the quit. A path that cannot
// be shown (not there, no picture) is said once and changes nothing.
#include <wx/docview.h>
#include <wx/weakref.h>

#include "DocumentPath.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class LumoraDocManager : public wxDocManager {
public:
    LumoraDocManager();
    ~LumoraDocManager() override;
    // The five templates in their order (folder, TIFF, raw, JPEG,
    // automation).
    void RegisterTemplates();
    wxDocTemplate* FindTemplateForPath(const wxString& path) override;
    // Opens the path, or brings forward the open document that names the
    // same file (its open's record, not a new look at its file).
    wxDocument* CreateDocument(const wxString& path, long flags = 0) override;
    void AddFileToHistory(const wxString& file) override;
    // The open document the path names, as CreateDocument finds it; null
    // when none does.
    wxDocument* FindOpenDocument(const std::string& path);

    // Closes the documents open now, each asked as File > Close asks it
    // (force: whatever it answers). Whether all of them closed.
    bool CloseOpenDocuments(bool force);
    // The documents' part of a quit: whether none is left open, so the
    // quit may go on. A path handed over while the questions were up is
    // shown once they are over and ends the quit; one that cannot be shown
    // does not. With force everything closes.
    bool CloseForQuit(bool force);

    // Takes a path a later start or an automation client handed over: it is
    // weighed and opened once the sender has its answer, outside the
    // exchange (nothing here looks at a file); a folder as a contact sheet,
    // an image as a preview, one open already comes forward; a path that is
    // not there is said to be so then. A path that is there goes to there
    // first (whether it is a folder).
    void OpenHandedOver(const std::string& path, std::function<void(bool folder)> there = {});

    // Held while a round of closes is under way: a document asking whether
    // to save its changes before it closes (and the save its answer makes),
    // Close All, the quit.
    class CloseRound {
    public:
        // The round of the document's manager, when it is one of these.
        explicit CloseRound(wxDocument& doc);
        explicit CloseRound(LumoraDocManager& manager);
        ~CloseRound();
        CloseRound(const CloseRound&) = delete;
        CloseRound& operator=(const CloseRound&) = delete;
        // The document's question was answered so that it closes (Yes or
        // No): a path that named it is shown again once it has gone.
        void DocumentCloses() { closing_ = doc_; }

    private:
        LumoraDocManager* manager_;
        wxDocument* doc_ = nullptr;
        wxDocument* closing_ = nullptr;
    };

private:
    struct Handed {
        std::string path;
        std::function<void(bool)> there;
        // The open document the path named when it came during a round.
        wxWeakRef<wxDocument> named;
    };
    struct Opened {
        wxWeakRef<wxDocument> doc;
        DocumentPath path;
    };

    void OnCloseCommand(wxCommandEvent& event);
    void OnCloseAllCommand(wxCommandEvent& event);
    // Brings forward the open document of the path's file, or opens it.
    wxDocument* Open(const DocumentPath& path, long flags);
    wxDocument* OpenNew(const DocumentPath& path, long flags);
    wxDocument* FindOpen(const DocumentPath& path);
    // The end of the outermost round shows what was handed over meanwhile,
    // once the close it ends is over and its windows have gone; closing, the
    // document its question let close, if any.
    void RoundEnds(const wxDocument* closing);
    // What is held back is shown at an idle time with no round under way and
    // no progress window pumping.
    void ShowHeldBackWhenIdle();
    void OnIdleAfterRound(wxIdleEvent& event);
    // Weighs and opens one path handed over; the document shown, or null.
    wxDocument* Show(const Handed& handed);
    // Shows every path held back; whether any of them was shown.
    bool ShowHeldBack();

    // Opens asked for so far, and the last document opened with the number
    // of the open that asked for it.
    std::uint64_t opensAsked_ = 0;
    std::uint64_t lastOpenAsked_ = 0;
    wxWeakRef<wxDocument> lastOpened_;
    // The documents opened, with what their paths named then.
    std::vector<Opened> opened_;
    // Rounds of closes under way (nested: a question inside Close All), and
    // the paths handed over meanwhile or while a progress window pumped, in
    // their order.
    int rounds_ = 0;
    bool waitingForIdle_ = false;
    std::vector<Handed> heldBack_;
};
