#pragma once
// Delete: the selected slides' image files and their sound files go to the
// desktop's wastebasket after one question that names the image when one
// goes, and how many files go otherwise.
// The undo and redo steps are emptied first (they would name files that are
// gone). The slides leave the sheet when its watcher sees the files gone.
#include "SheetDocument.h"

#include <functional>
#include <string>
#include <vector>

class DeleteCommand {
public:
    // The files a delete of the selection moves, in selection order: each
    // image, then its sound files. Open images are closed on the way, so
    // that their files can go.
    static std::vector<std::string> FilesOfSelection(SheetDocument& sheet);

    // Runs under the sheet's document lock. The selection is cleared once
    // every file went; it stays when the user says No or a file stayed
    // (those are named). emptyUndo empties the document's undo and redo
    // steps. After Yes the open images close and the files go on a worker
    // (the folder may lie on a share that stopped answering), the window's
    // loop running meanwhile.
    static void Run(SheetDocument& sheet, const std::function<void()>& emptyUndo);
};
