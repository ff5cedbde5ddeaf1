#pragma once
// A contact sheet's window as a drop target: slides dragged from another
// sheet of the program, or files from file managers and other programs,
// are copied or moved into the sheet's folder (Ctrl copies). Refused on
// the sheet the drag came from and on a read-only folder. A drop that asks
// (a link drag, as a desktop's "ask" action arrives) offers Copy Here, Move
// Here and Cancel.
#include "SheetDocument.h"
#include "SheetDragData.h"
#include "SheetDrop.h"

#include <wx/dnd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxCustomDataObject;
class wxFileDataObject;
class wxMenu;

class SheetDropTarget : public wxDropTarget {
public:
    enum Command : int { kMoveHere = 32862, kCopyHere = 32863, kCancelDrop = 32864 };

    SheetDropTarget(wxWindow* window, std::weak_ptr<SheetDocument> sheet);

    // Makes the window a drop target of the sheet (the window owns it).
    static SheetDropTarget* Attach(wxWindow* window, const std::weak_ptr<SheetDocument>& sheet);

    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult suggested) override;
    bool OnDrop(wxCoord x, wxCoord y) override;

    // Takes what came and returns at once, the files copied as far as the
    // source is told; the ask (a link drag) and the drop follow from the
    // window's queue, outside the drag.
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult suggested) override;

    // Carries out what the data object received (the private form when it
    // came, else the files) with that result; what the drop did.
    wxDragResult DropReceived(wxDragResult result);
    // The menu of a drop that asks: Copy Here, Move Here (greyed when only
    // copying is allowed), Cancel.
    static std::unique_ptr<wxMenu> MakeDropMenu(bool moveAllowed);
    // Shows it: the chosen result, wxDragNone for Cancel.
    static wxDragResult AskDropAction(wxWindow* window, bool moveAllowed);

    wxCustomDataObject& OwnData() { return *own_; }
    wxFileDataObject& FileData() { return *files_; }

private:
    // What a drop received, taken from the data objects.
    struct Received {
        bool ownFormat = false;
        std::optional<SheetDragData> own; // the private form, when it decoded
        std::vector<std::string> files;
    };
    Received TakeReceived();
    wxDragResult AskAndDrop(wxDragResult suggested, const Received& received);
    wxDragResult Drop(wxDragResult result, const Received& received);
    SheetDrop::Effect EffectOf(wxDragResult result) const;
    bool ReceivedOwnFormat();
    std::optional<SheetDragData> ReceivedSheetData();

    wxWindow* window_;
    std::weak_ptr<SheetDocument> sheet_;
    wxCustomDataObject* own_;
    wxFileDataObject* files_;
};
