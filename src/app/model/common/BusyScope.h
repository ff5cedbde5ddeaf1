#pragma once
// Holds a dialog disabled, as the process's busy dialog, while it asks a
// document to apply or re-render settings; gives the dialog back when the
// call ends, also by an exception, which goes on to the caller.
#include "BusyDialog.h"
#include "EnableTarget.h"

class BusyScope {
public:
    explicit BusyScope(EnableTarget& dialog) : dialog_(dialog) {
        BusyDialog = &dialog_;
        dialog_.Enable(false);
    }
    ~BusyScope() {
        ReenableBusyDialog();
        // A nested busy dialog may have taken the pointer meanwhile; this
        // dialog must not stay disabled for it.
        if (!dialog_.IsEnabled()) dialog_.Enable(true);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    EnableTarget& dialog_;
};
