#pragma once
// The drag of a sheet's selected slides: other sheets of the program take
// the private form (the sheet and the image paths), file managers and other
// programs the list of files, each image followed by its sound files. A
// sheet in a read-only folder offers copying only.
#include "SheetDocument.h"
#include "SheetDragData.h"

#include <wx/dataobj.h>
#include <wx/dnd.h>

#include <memory>

class SheetDragSource {
public:
    // Both forms of the drag, the private one first.
    static wxDataObjectComposite* MakeDataObject(const SheetDragData& data);

    // Runs the drag of the sheet's selection from the window until it ends
    // (nothing without a selection); called from within a mouse event of
    // the window, as the toolkit asks. While it runs the sheet takes no drop
    // of its own slides, and its loop counts as a nested one (a close asked
    // meanwhile waits until the drag has ended); afterwards a sheet that
    // allowed moving checks its folder at once, so that moved images leave
    // it without waiting.
    static wxDragResult Start(wxWindow* window, const std::shared_ptr<SheetDocument>& sheet);
};
