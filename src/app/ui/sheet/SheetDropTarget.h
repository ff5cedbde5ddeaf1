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
    SheetDrop::Effect EffectOf(wxDragResult result) const;
    bool ReceivedOwnFormat();
    std::optional<SheetDragData> ReceivedSheetData();

    wxWindow* window_;
    std::weak_ptr<SheetDocument> sheet_;
    wxCustomDataObject* own_;
    wxFileDataObject* files_;
};
