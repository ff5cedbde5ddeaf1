#pragma once
// Drops onto a contact sheet: which effect a drag over the sheet gets, and
// the drop itself: images dragged from another sheet of this program go
// through the sheet's own drop (name clashes reported, the scan lock held),
// files from other programs are copied or moved into the sheet's folder one
// by one. A file whose name the folder holds already is never replaced: it
// is left out and named in one message.
#include "ProgressCB.h"
#include "SheetDocument.h"
#include "SheetDragData.h"

#include <string>
#include <vector>

class SheetDrop {
public:
    enum class Effect { kNone, kCopy, kMove };

    // The progress window of a drop of several images: opened before the
    // drop, closed when it ends (before any message).
    class Progress {
    public:
        virtual ~Progress() = default;
        virtual NimbalCore::ProgressCB* Open(int count) = 0;
        virtual void Close() = 0;
    };

    // Whether the folder cannot take files (no write permission, or the
    // folder cannot be examined), as the sheet's last scan found it: a drag
    // over the sheet asks at every move, and its source may not answer.
    static bool FolderReadOnly(SheetDocument& sheet);
    // What a drag over the sheet would do: nothing onto a read-only folder
    // or onto the sheet the drag came from; copy with Ctrl; else move.
    static Effect DragOverEffect(SheetDocument& sheet, bool ctrl);
    // What a drag from the sheet may do: copy only from a read-only folder.
    static bool SourceAllowsMove(SheetDocument& sheet) { return !FolderReadOnly(sheet); }

    // Images from another sheet of this program. False when nothing was
    // tried (the same sheet, a read-only folder, a closed source or no
    // image it still shows).
    static bool DropSheetImages(SheetDocument& target, const SheetDragData& data, Effect effect, Progress* progress);
    // Files from another program. A file on a read-only medium is copied
    // even when moving. More than one file shows the progress window.
    // False when nothing was tried.
    static bool DropFiles(SheetDocument& target, const std::vector<std::string>& paths, Effect effect,
                          Progress* progress = nullptr);
};
