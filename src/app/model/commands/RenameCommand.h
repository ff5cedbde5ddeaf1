#pragma once
// Rename: the selected images' files get the name typed in the Rename
// dialog: one image exactly that name, several a numbered name each (the
// dialog's base name, digit count and start number) keeping their own
// extensions. A rename leaves nothing to undo; the numbering goes on from
// where a batch stopped.
#include "RenameHost.h"
#include "SettingsDocument.h"

class RenameCommand {
public:
    static void Run(SettingsDocument& document, RenameHost& host);
};
