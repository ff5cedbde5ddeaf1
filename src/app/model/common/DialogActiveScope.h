#pragma once
// Marks the document as having a dialog open on its images for exactly the
// life of the scope, however the dialog ends.
#include "SettingsDocument.h"

class DialogActiveScope {
public:
    explicit DialogActiveScope(SettingsDocument& document) : document_(document) { document_.SetDialogActive(true); }
    ~DialogActiveScope() { document_.SetDialogActive(false); }
    DialogActiveScope(const DialogActiveScope&) = delete;
    DialogActiveScope& operator=(const DialogActiveScope&) = delete;

private:
    SettingsDocument& document_;
};
