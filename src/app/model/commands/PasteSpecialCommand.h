#pragma once
// Paste Special: the Paste Special dialog chooses groups of the copied
// settings and may preview them on the images; an undo step opened before
// the dialog holds what every preview and Cancel return to, and stays as
// the command's step after OK.
#include "SettingsDocument.h"

#include <functional>
#include <optional>
#include <vector>

class PasteSpecialCommand {
public:
    // Runs the dialog modally over the document; the ticked groups on OK,
    // nothing on Cancel.
    using Dialog = std::function<std::optional<std::vector<int>>(SettingsDocument& document)>;

    // Nothing without an image to paste onto (the menu offers the command
    // once settings were copied). The document's dialog flag is set while
    // the dialog runs. An exception while pasting puts the images back as
    // the step holds them, removes the step and goes on to the caller.
    static void Run(SettingsDocument& document, const Dialog& dialog);
};
