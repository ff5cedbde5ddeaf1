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
#include "NestedLoops.h"
#include "RecentFileList.h"
#include "ScopeGuard.h"
#include "StartupSequence.h"

#include <wx/filename.h>
#include <wx/weakref.h>

#include <algorithm>
#include <iostream>
#include <vector>

LumoraDocManager::LumoraDocManager() {
    // Ahead of the class library's own handlers, which close at once.
    Bind(wxEVT_MENU, &LumoraDocManager::OnCloseCommand, this, wxID_CLOSE);
    Bind(wxEVT_MENU, &LumoraDocManager::OnCloseAllCommand, this, wxID_CLOSE_ALL);
}

wxDocument* LumoraDocManager::CreateDocument(const wxString& path, long flags) {
    const std::uint64_t asked = ++opensAsked_;
    wxDocument* doc = wxDocManager::CreateDocument(path, flags);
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

void LumoraDocManager::OnCloseCommand(wxCommandEvent& event) {
    wxDocument* doc = GetCurrentDocument();
    if (!doc || !NestedLoops::HoldCommand(*doc, [this, doc] { CloseDocument(doc); })) event.Skip();
}

void LumoraDocManager::OnCloseAllCommand(wxCommandEvent&) {
    if (!NestedLoops::HoldCommand(*this, [this] { CloseOpenDocuments(false); })) CloseOpenDocuments(false);
}

bool LumoraDocManager::CloseOpenDocuments(bool force) {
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
    handedDuringQuit_.clear();
    quitting_ = true;
    const lumora::ScopeExit over([this]() noexcept { quitting_ = false; });
    for (;;) {
        if (!CloseOpenDocuments(force)) return false;
        if (force) {
            if (GetDocuments().empty()) return true;
            continue;
        }
        // A path that is not there (the sender was told so) changes nothing.
        std::vector<std::string> handed;
        for (const std::string& path : handedDuringQuit_)
            if (wxFileName::Exists(wxString::FromUTF8(path))) handed.push_back(path);
        if (handed.empty() && GetDocuments().empty()) return true;
        // Handed over meanwhile: the user sees it, and the program stays.
        // A path whose document the answer closed opens again; one open
        // comes forward, the last handed over in front.
        for (const std::string& path : handed) CreateDocument(wxString::FromUTF8(path), wxDOC_SILENT);
        return false;
    }
}

bool LumoraDocManager::OpenHandedOver(const std::string& path) {
    if (quitting_) handedDuringQuit_.push_back(path);
    if (!wxFileName::Exists(wxString::FromUTF8(path))) {
        // Said once the sender has its answer: a box up inside the
        // hand-over would keep it waiting past its bound.
        CallAfter([path] { ReportPathNotThere(MessageBoxService::Current(), std::cerr, path); });
        return false;
    }
    // The document a close is asking about only comes forward now: the
    // answer may close it, and the sender was told its path was taken.
    // (The quit's round opens its paths again itself.)
    if (!quitting_)
        if (wxDocument* open = FindDocumentByPath(wxString::FromUTF8(path)))
            for (SaveQuestion* question : questions_)
                if (question->doc_ == open) question->handedOver_ = path;
    // Opened once the sender has its answer, outside the exchange: what the
    // open shows (a message, a progress window, a wait for a slow folder)
    // would otherwise run inside the connection's callback, keep the sender
    // waiting past its bound, and outlive the connection it returns into.
    CallAfter([this, path] { CreateDocument(wxString::FromUTF8(path), wxDOC_SILENT); });
    return true;
}

LumoraDocManager::SaveQuestion::SaveQuestion(wxDocument& doc)
    : manager_(dynamic_cast<LumoraDocManager*>(doc.GetDocumentManager())), doc_(&doc) {
    if (manager_) manager_->questions_.push_back(this);
}

LumoraDocManager::SaveQuestion::~SaveQuestion() {
    if (!manager_) return;
    std::vector<SaveQuestion*>& questions = manager_->questions_;
    questions.erase(std::remove(questions.begin(), questions.end(), this), questions.end());
}

void LumoraDocManager::OpenAgainWhenGone(const std::string& path) {
    // Not inside the close: the document is still listed under the path
    // until it has gone.
    CallAfter([this, path] {
        if (wxFileName::Exists(wxString::FromUTF8(path))) CreateDocument(wxString::FromUTF8(path), wxDOC_SILENT);
    });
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
