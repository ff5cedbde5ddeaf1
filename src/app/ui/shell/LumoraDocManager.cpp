#include "LumoraDocManager.h"

#include "CChildFrame.h"
#include "CContactSheetDoc.h"
#include "CContactSheetView.h"
#include "CLMPreviewView.h"
#include "CLumoraDoc.h"
#include "CLumoraView.h"
#include "CPreviewDoc.h"
#include "DocumentTemplates.h"
#include "MessageBoxService.h"
#include "MessagePump.h"
#include "NestedLoops.h"
#include "RecentFileList.h"
#include "ScopeGuard.h"
#include "StartupSequence.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/weakref.h>

#include <iostream>
#include <vector>

LumoraDocManager::LumoraDocManager() {
    // Ahead of the class library's own handlers, which close at once.
    Bind(wxEVT_MENU, &LumoraDocManager::OnCloseCommand, this, wxID_CLOSE);
    Bind(wxEVT_MENU, &LumoraDocManager::OnCloseAllCommand, this, wxID_CLOSE_ALL);
}

wxDocument* LumoraDocManager::CreateDocument(const wxString& path, long flags) {
    if (path.empty() || (flags & wxDOC_NEW)) return wxDocManager::CreateDocument(path, flags);
    const std::optional<DocumentPath> weighed = DocumentPath::WeighWithin(path.utf8_string(), kPathAnswerTime);
    if (!weighed) {
        ReportPathNoAnswer(MessageBoxService::Current(), std::cerr, DocumentPath::Normalized(path.utf8_string()));
        return nullptr;
    }
    return Open(*weighed, flags);
}

wxDocument* LumoraDocManager::Open(const DocumentPath& path, long flags) {
    const std::uint64_t asked = ++opensAsked_;
    wxDocument* doc = FindOpen(path);
    if (doc)
        doc->Activate();
    else
        doc = OpenNew(path, flags);
    if (!doc) return doc;
    // The class library brings the document forward once its open is over,
    // over one that opened later inside this open's progress window.
    if (lastOpenAsked_ > asked) {
        if (lastOpened_)
            if (wxView* view = lastOpened_->GetFirstView()) CChildFrame::BringForward(view->GetFrame());
    } else {
        lastOpenAsked_ = asked;
        lastOpened_ = doc;
    }
    return doc;
}

wxDocument* LumoraDocManager::OpenNew(const DocumentPath& path, long flags) {
    // The class library's own open, but for the look for an open document
    // of the same file, which would look at every open document's file.
    const wxString name = wxString::FromUTF8(path.Path());
    const int index = TemplateIndexForPath(path.Path(), path.IsFolder());
    if (index < 0 || static_cast<size_t>(index) >= GetTemplates().size()) {
        wxLogWarning(_("The format of file '%s' couldn't be determined."), name);
        return nullptr;
    }
    auto* temp = static_cast<wxDocTemplate*>(GetTemplates()[index]);
    wxDocument* doc = temp->CreateDocument(name, flags);
    if (!doc) return nullptr;
    doc->SetDocumentName(temp->GetDocumentName());
    {
        const lumora::ScopeFail failed([doc] { doc->DeleteAllViews(); });
        if (!doc->OnOpenDocument(name)) {
            doc->DeleteAllViews();
            return nullptr;
        }
    }
    std::erase_if(opened_, [](const Opened& o) { return !o.doc; });
    opened_.push_back({doc, path});
    if (temp->FileMatchesTemplate(name)) AddFileToHistory(name);
    doc->Activate();
    return doc;
}

wxDocument* LumoraDocManager::FindOpen(const DocumentPath& path) {
    // A document still opening (its message up) has no record yet: a path
    // handed over meanwhile is opened, and said, on its own.
    for (const Opened& o : opened_)
        if (o.doc && o.path.SameDocument(path) && GetDocuments().Member(o.doc.get())) return o.doc.get();
    return nullptr;
}

wxDocument* LumoraDocManager::FindOpenDocument(const std::string& path) {
    const std::optional<DocumentPath> weighed = DocumentPath::WeighWithin(path, kPathAnswerTime);
    return weighed ? FindOpen(*weighed) : nullptr;
}

void LumoraDocManager::OnCloseCommand(wxCommandEvent& event) {
    wxDocument* doc = GetCurrentDocument();
    if (!doc || !NestedLoops::HoldCommand(*doc, [this, doc] { CloseDocument(doc); })) event.Skip();
}

void LumoraDocManager::OnCloseAllCommand(wxCommandEvent&) {
    if (!NestedLoops::HoldCommand(*this, [this] { CloseOpenDocuments(false); })) CloseOpenDocuments(false);
}

void LumoraDocManager::RoundEnds(const wxDocument* closing) {
    if (--rounds_ > 0) return;
    // A path that named a document the round leaves open was shown then: it
    // came forward. Held until later, it would open the picture again after
    // a close the user gives before the program is next idle.
    std::erase_if(heldBack_, [closing](const Handed& handed) {
        if (!handed.named || handed.named.get() == closing) return false;
        handed.named->Activate();
        return true;
    });
    // Once the windows the round closed are gone, at the next idle time: a
    // close-up bar holds its picture until then, and a picture the answer
    // let go must open anew, not from the pool with the change in it.
    ShowHeldBackWhenIdle();
}

void LumoraDocManager::ShowHeldBackWhenIdle() {
    if (heldBack_.empty() || waitingForIdle_ || !wxTheApp) return;
    waitingForIdle_ = true;
    wxTheApp->Bind(wxEVT_IDLE, &LumoraDocManager::OnIdleAfterRound, this);
}

void LumoraDocManager::OnIdleAfterRound(wxIdleEvent& event) {
    event.Skip();
    // A progress window's pump sends idle events too: the wait goes on to an
    // idle time after its work.
    if (PumpingMessages()) return;
    wxTheApp->Unbind(wxEVT_IDLE, &LumoraDocManager::OnIdleAfterRound, this);
    waitingForIdle_ = false;
    // Not here: an open shows its progress and its messages, which no idle
    // handler may run. The windows go after the idle handlers.
    CallAfter([this] {
        if (rounds_ > 0) return;
        if (PumpingMessages())
            ShowHeldBackWhenIdle();
        else
            ShowHeldBack();
    });
}

LumoraDocManager::~LumoraDocManager() {
    if (waitingForIdle_ && wxTheApp) wxTheApp->Unbind(wxEVT_IDLE, &LumoraDocManager::OnIdleAfterRound, this);
}

bool LumoraDocManager::CloseOpenDocuments(bool force) {
    const CloseRound round(*this);
    // The documents are held weakly: one may close while another's question
    // is up (a notice held until then), and the list is not walked while
    // the questions change it.
    std::vector<wxWeakRef<wxDocument>> open;
    for (wxDocument* doc : GetDocumentsVector()) open.emplace_back(doc);
    for (const wxWeakRef<wxDocument>& doc : open)
        if (doc && !CloseDocument(doc.get(), force)) return false;
    return true;
}

bool LumoraDocManager::CloseForQuit(bool force) {
    for (;;) {
        bool closed = false;
        {
            const CloseRound round(*this);
            closed = CloseOpenDocuments(force);
        }
        if (force) {
            // Nothing is shown any more: the program ends.
            heldBack_.clear();
            if (GetDocuments().empty()) return true;
            continue;
        }
        // Handed over meanwhile: the user sees it, and the program stays,
        // whatever the questions were answered. One that cannot be shown
        // was said, and leaves the quit as it was answered.
        const bool shown = ShowHeldBack();
        return closed && !shown && GetDocuments().empty();
    }
}

void LumoraDocManager::OpenHandedOver(const std::string& path, std::function<void(bool folder)> there) {
    // Weighed and opened once the sender has its answer, outside the
    // exchange: the path may lie on a source that stopped answering, and
    // what the open shows (a message, a progress window, a wait for a slow
    // folder) would otherwise run inside the connection's callback, keep
    // the sender waiting past its bound, and outlive the connection it
    // returns into.
    CallAfter([this, handed = Handed{path, std::move(there), {}}] {
        // A close asks: shown once the round is over, so that the answers
        // cannot close it again. A document it names comes forward behind
        // the question meanwhile.
        if (rounds_ > 0) {
            heldBack_.push_back(handed);
            if (wxDocument* open = FindOpenDocument(handed.path)) {
                heldBack_.back().named = open;
                open->Activate();
            }
            return;
        }
        // A progress window pumps (a render under way): opened here, the
        // path would render inside that pump, where its own progress window
        // cannot pump, and the program would not answer (the sender's next
        // exchange among all else) until that render was over. It opens once
        // the pump's work is over.
        if (PumpingMessages()) {
            heldBack_.push_back(handed);
            ShowHeldBackWhenIdle();
            return;
        }
        Show(handed);
    });
}

wxDocument* LumoraDocManager::Show(const Handed& handed) {
    const std::optional<DocumentPath> weighed = DocumentPath::WeighWithin(handed.path, kPathAnswerTime);
    if (!weighed) {
        ReportPathNoAnswer(MessageBoxService::Current(), std::cerr, DocumentPath::Normalized(handed.path));
        return nullptr;
    }
    const DocumentPath& path = *weighed;
    if (!path.Exists()) {
        ReportPathNotThere(MessageBoxService::Current(), std::cerr, path.Path());
        return nullptr;
    }
    if (handed.there) handed.there(path.IsFolder());
    return Open(path, wxDOC_SILENT);
}

bool LumoraDocManager::ShowHeldBack() {
    std::vector<Handed> held;
    held.swap(heldBack_);
    if (held.empty()) return false;
    bool shown = false;
    for (const Handed& handed : held)
        if (Show(handed)) shown = true;
    return shown;
}

LumoraDocManager::CloseRound::CloseRound(wxDocument& doc)
    : manager_(dynamic_cast<LumoraDocManager*>(doc.GetDocumentManager())), doc_(&doc) {
    if (manager_) ++manager_->rounds_;
}

LumoraDocManager::CloseRound::CloseRound(LumoraDocManager& manager) : manager_(&manager) { ++manager_->rounds_; }

LumoraDocManager::CloseRound::~CloseRound() {
    if (manager_) manager_->RoundEnds(closing_);
}

void LumoraDocManager::RegisterTemplates() {
    if (!GetTemplates().empty()) return;
    for (const DocumentTemplateInfo& info : DocumentTemplates()) {
        const DocStringFields fields = SplitDocString(info.docString);
        wxClassInfo* doc = wxCLASSINFO(CLumoraDoc);
        wxClassInfo* view = wxCLASSINFO(CLumoraView);
        if (info.kind == DocumentTemplateInfo::kContactSheet) {
            doc = wxCLASSINFO(CContactSheetDoc);
            view = wxCLASSINFO(CContactSheetView);
        } else if (info.kind == DocumentTemplateInfo::kPreview) {
            doc = wxCLASSINFO(CPreviewDoc);
            view = wxCLASSINFO(CLMPreviewView);
        }
        const std::string& ext = fields.filterExt;
        // The manager keeps the templates it is given.
        new wxDocTemplate(this, wxString::FromUTF8(fields.filterName),
                          ext.empty() ? wxString() : wxString::FromUTF8("*" + ext), wxEmptyString,
                          ext.empty() ? wxString() : wxString::FromUTF8(ext.substr(1)),
                          wxString::FromUTF8(fields.docName), wxString::FromUTF8(fields.docName), doc, view,
                          info.kind == DocumentTemplateInfo::kAutomation ? wxTEMPLATE_INVISIBLE : wxTEMPLATE_VISIBLE);
    }
}

wxDocTemplate* LumoraDocManager::FindTemplateForPath(const wxString& path) {
    const int index = TemplateIndexForPath(path.utf8_string(), wxFileName::DirExists(path));
    if (index < 0 || static_cast<size_t>(index) >= GetTemplates().size()) return nullptr;
    return static_cast<wxDocTemplate*>(GetTemplates()[index]);
}

void LumoraDocManager::AddFileToHistory(const wxString& file) {
    TheRecentFileList().Add(file.utf8_string());
    TheRecentFileList().Save();
}
