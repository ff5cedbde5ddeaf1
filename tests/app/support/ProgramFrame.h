#pragma once
// The program's main frame as the program starts it: the image kinds, the
// image pool and the colour engine in place, a document manager with the
// program's templates, the frame shown.
#include "CContactSheetDoc.h"
#include "CMainFrame.h"
#include "ColorEngine.h"
#include "GuiTest.h"
#include "ImagePool.h"
#include "InstalledImageKinds.h"
#include "LumoraDocManager.h"
#include "WxCommandId.h"

#include <wx/app.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace gui {

// Null when the frame cannot be made; the manager is the caller's to delete.
inline CMainFrame* StartProgramFrame(LumoraDocManager*& manager, bool topWindow = false, int settleMs = 200) {
    NimbalCore::InstalledImageKinds::Install();
    NimbalCore::ImagePool::Instance();
    NimbalCore::ColorEngine::Instance(0, 1);
    manager = new LumoraDocManager;
    manager->RegisterTemplates();
    auto* frame = new CMainFrame(manager);
    if (!frame->CreateFrame()) return nullptr;
    if (topWindow) wxTheApp->SetTopWindow(frame);
    frame->Show();
    Settle(settleMs);
    return frame;
}

// A folder's sheet, opened as the Open command opens it; null when it does
// not open as a sheet.
// A raw file of the build's sample writer (zyrwrite --sample) at the path,
// with its stored settings and the further options given; whether it was
// written.
inline bool WriteSampleRaw(const std::filesystem::path& file, const std::string& options = "") {
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    if (!build) return false;
    const std::string command = std::string(build) + "/bin/zyrwrite --sample '" + file.string() + "' --settings-data " +
                                options + " >/dev/null";
    return std::system(command.c_str()) == 0;
}

inline CContactSheetDoc* OpenSheet(LumoraDocManager* manager, const std::filesystem::path& folder) {
    return dynamic_cast<CContactSheetDoc*>(manager->CreateDocument(wxString::FromUTF8(folder.string()), wxDOC_SILENT));
}

// The frame closed without a question (its documents are marked unchanged
// first; a frame the test already saw go is passed as null), then the
// manager and the image pool StartProgramFrame made.
inline void EndProgramFrame(CMainFrame* frame, LumoraDocManager* manager) {
    if (manager)
        for (wxDocument* doc : manager->GetDocumentsVector()) doc->Modify(false);
    if (frame) frame->Close(true);
    Settle(200);
    delete manager;
    NimbalCore::ImagePool::DeleteInstance();
}

// Whether the document is still one of the manager's (it may have closed).
inline bool Listed(wxDocManager* manager, wxDocument* doc) {
    const wxList& docs = manager->GetDocuments();
    return std::find(docs.begin(), docs.end(), doc) != docs.end();
}

// What the frame's update handlers say of a menu command (enabled, checked).
inline wxUpdateUIEvent MenuItemState(CMainFrame* frame, int command) {
    wxUpdateUIEvent update(ToWxId(command));
    frame->ProcessWindowEvent(update);
    return update;
}

// A command of the toolkit's own id (wxID_CLOSE_ALL, wxID_EXIT) as the
// frame receives it from the menu.
inline void SendToolkitMenuCommand(CMainFrame& frame, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    frame.ProcessWindowEvent(event);
}

// A menu command as the frame receives it from the menu.
inline void SendMenuCommand(CMainFrame* frame, int command) {
    wxCommandEvent event(wxEVT_MENU, ToWxId(command));
    frame->ProcessWindowEvent(event);
}

} // namespace gui
