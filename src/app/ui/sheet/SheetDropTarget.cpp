/*
 * Answers the toolkit while something is dragged over a sheet's window, and carries out the drop
 * afterwards. OnDragOver and OnDrop ask the sheet what it would accept; OnData then copies the
 * received data out of the toolkit's objects and queues AskAndDrop, which may ask the user and
 * ends in Drop. DropReceived reaches the same Drop at once, without the queue or the menu. The
 * sheet is held weakly and locked anew at each step, so one that closes in between turns the drop
 * into wxDragNone.
 */
#include "SheetDropTarget.h"

#include "CProgressDlg.h"
#include "LocalizedText.h"
#include "PopUpMenu.h"
#include "SheetDragData.h"
#include "StringIds.h"
#include "ToolkitCallback.h"
#include "WxCommandId.h"

#include <wx/dataobj.h>
#include <wx/menu.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/window.h>

namespace {

// The progress window of a drop of several images.
class DropProgressWindow : public SheetDrop::Progress {
public:
    explicit DropProgressWindow(wxWindow* parent) : parent_(parent) {}
    ~DropProgressWindow() override { Close(); }
    // The returned pointer is borrowed: the dialog stays owned here and is gone after Close. Null
    // means that the window could not be created.
    NimbalCore::ProgressCB* Open(int) override {
        dialog_ = std::make_unique<CProgressDlg>(IDS_DROPPING_IMAGES);
        if (!dialog_->Create(parent_, false)) {
            dialog_.reset();
            return nullptr;
        }
        // The drop reports how far it got in percent.
        dialog_->SetRange(0, 100);
        return dialog_.get();
    }
    void Close() override {
        // Enables the main window again before any message.
        if (dialog_) dialog_->DestroyWindow();
        // Emptying the pointer lets the destructor call Close again without harm.
        dialog_.reset();
    }

private:
    wxWindow* parent_;
    std::unique_ptr<CProgressDlg> dialog_;
};

} // namespace

// own_ and files_ are plain pointers into the composite, which owns them once added, as the target
// owns the composite. They stay valid only while this data object remains set.
SheetDropTarget::SheetDropTarget(wxWindow* window, std::weak_ptr<SheetDocument> sheet)
    : window_(window), sheet_(std::move(sheet)), own_(new wxCustomDataObject(wxDataFormat(SheetDragData::kFormatName))),
      files_(new wxFileDataObject) {
    auto* composite = new wxDataObjectComposite;
    composite->Add(own_, true);
    composite->Add(files_);
    SetDataObject(composite);
}

SheetDropTarget* SheetDropTarget::Attach(wxWindow* window, const std::weak_ptr<SheetDocument>& sheet) {
    auto* target = new SheetDropTarget(window, sheet);
    // The window owns the target from here on; the caller gets a borrowed pointer.
    window->SetDropTarget(target);
    return target;
}

// A link falls under kNone as well, so callers that accept one must test for wxDragLink first.
SheetDrop::Effect SheetDropTarget::EffectOf(wxDragResult result) const {
    if (result == wxDragCopy) return SheetDrop::Effect::kCopy;
    if (result == wxDragMove) return SheetDrop::Effect::kMove;
    return SheetDrop::Effect::kNone;
}

wxDragResult SheetDropTarget::OnDragOver(wxCoord, wxCoord, wxDragResult suggested) {
    const ToolkitCallback::Scope callback("a drop target's drag over");
    const std::shared_ptr<SheetDocument> sheet = sheet_.lock();
    if (!sheet) return wxDragNone;
    const bool copy = suggested == wxDragCopy || wxGetKeyState(WXK_CONTROL);
    switch (SheetDrop::DragOverEffect(*sheet, copy)) {
    case SheetDrop::Effect::kCopy: return wxDragCopy;
    // A link suggestion survives only where the sheet would move, and it later brings up the menu.
    // With wxDragLink suggested and Ctrl up, kMove answers wxDragLink, while kCopy answers
    // wxDragCopy and nothing is asked.
    case SheetDrop::Effect::kMove: return suggested == wxDragLink ? wxDragLink : wxDragMove;
    default: return wxDragNone;
    }
}

bool SheetDropTarget::OnDrop(wxCoord, wxCoord) {
    const ToolkitCallback::Scope callback("a drop target's drop");
    const std::shared_ptr<SheetDocument> sheet = sheet_.lock();
    // Only whether the sheet takes the drag counts here, so Ctrl is not read; the effect arrives
    // with OnData.
    return sheet && SheetDrop::DragOverEffect(*sheet, false) != SheetDrop::Effect::kNone;
}

wxDragResult SheetDropTarget::OnData(wxCoord, wxCoord, wxDragResult suggested) {
    const ToolkitCallback::Scope callback("a drop target's data");
    // GetData fills own_ or files_, so it must come before TakeReceived reads them.
    if (!GetData() || !sheet_.lock()) return wxDragNone;
    if (suggested != wxDragLink && EffectOf(suggested) == SheetDrop::Effect::kNone) return wxDragNone;
    // The ask and the drop (its progress window, its messages) run once the
    // drag is over: inside this call the source waits for the answer, and
    // the window may go meanwhile (its queue, and this target, go with it).
    // The drop copies or moves the files itself, so the source is told they
    // were copied and deletes none of them, whatever comes of it.
    window_->CallAfter([this, suggested, received = TakeReceived()] { AskAndDrop(suggested, received); });
    return wxDragCopy;
}

wxDragResult SheetDropTarget::AskAndDrop(wxDragResult suggested, const Received& received) {
    wxDragResult result = suggested;
    if (result == wxDragLink) {
        // The desktop asks: the user chooses. Moving is offered unless the
        // slides come from a sheet that allows copying only.
        bool moveAllowed = true;
        // Dropped files, or slides whose sheet is no longer found, leave moving on offer.
        if (received.own)
            if (const std::shared_ptr<SheetDocument> source = received.own->SourceSheet())
                moveAllowed = SheetDrop::SourceAllowsMove(*source);
        result = AskDropAction(window_, moveAllowed);
    }
    return Drop(result, received);
}

// A wxDragLink passed here does nothing, since no menu turns it into a copy or a move.
wxDragResult SheetDropTarget::DropReceived(wxDragResult result) { return Drop(result, TakeReceived()); }

// Copies everything out by value, because the data objects are refilled by the next drag while a
// queued drop may still be waiting.
SheetDropTarget::Received SheetDropTarget::TakeReceived() {
    Received received;
    received.ownFormat = ReceivedOwnFormat();
    if (received.ownFormat) {
        received.own = ReceivedSheetData();
    } else {
        for (const wxString& file : files_->GetFilenames()) received.files.push_back(file.utf8_string());
    }
    return received;
}

wxDragResult SheetDropTarget::Drop(wxDragResult result, const Received& received) {
    const std::shared_ptr<SheetDocument> sheet = sheet_.lock();
    const SheetDrop::Effect effect = EffectOf(result);
    if (!sheet || effect == SheetDrop::Effect::kNone) return wxDragNone;
    bool done = false;
    // The format and the decoded data are tested apart: private data that gave no result drops
    // nothing, and does not fall back to the file list.
    if (received.ownFormat) {
        if (received.own) {
            wxBusyCursor wait;
            DropProgressWindow progress(window_);
            done = SheetDrop::DropSheetImages(*sheet, *received.own, effect, &progress);
        }
    } else {
        wxBusyCursor wait;
        DropProgressWindow progress(window_);
        done = SheetDrop::DropFiles(*sheet, received.files, effect, &progress);
    }
    if (!done) return wxDragNone;
    // The progress window's scope has ended by now, so the main window is enabled again when it is
    // raised.
    if (window_)
        if (wxWindow* top = wxGetTopLevelParent(window_)) top->Raise();
    return result;
}

bool SheetDropTarget::ReceivedOwnFormat() {
    auto* composite = static_cast<wxDataObjectComposite*>(GetDataObject());
    // An empty private block counts as not received, which sends TakeReceived to the file names.
    return composite->GetReceivedFormat() == wxDataFormat(SheetDragData::kFormatName) && own_->GetSize() > 0;
}

std::optional<SheetDragData> SheetDropTarget::ReceivedSheetData() {
    if (!ReceivedOwnFormat()) return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*>(own_->GetData());
    return SheetDragData::Decode(std::vector<uint8_t>(bytes, bytes + own_->GetSize()));
}

std::unique_ptr<wxMenu> SheetDropTarget::MakeDropMenu(bool moveAllowed) {
    auto menu = std::make_unique<wxMenu>();
    menu->Append(ToWxId(kCopyHere), wxString::FromUTF8(TranslateString("&Copy Here")));
    // Where moving is not allowed the entry stays visible but greyed.
    menu->Append(ToWxId(kMoveHere), wxString::FromUTF8(TranslateString("&Move Here")))->Enable(moveAllowed);
    menu->AppendSeparator();
    menu->Append(ToWxId(kCancelDrop), wxString::FromUTF8(TranslateString("C&ancel")));
    return menu;
}

// Cancel, or a menu closed without a choice, gives wxDragNone, which Drop treats as nothing to do.
wxDragResult SheetDropTarget::AskDropAction(wxWindow* window, bool moveAllowed) {
    if (!window) return wxDragNone;
    const std::unique_ptr<wxMenu> menu = MakeDropMenu(moveAllowed);
    const int chosen = PopUpMenuSelection(*window, *menu);
    if (chosen == ToWxId(kCopyHere)) return wxDragCopy;
    if (chosen == ToWxId(kMoveHere)) return wxDragMove;
    return wxDragNone;
}
