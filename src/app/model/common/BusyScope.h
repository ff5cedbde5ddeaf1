#pragma once
// Keeps a dialog disabled and recorded as the process's busy dialog for as
// long as it hands settings to a document to apply or render again. The
// dialog is given back however the call ends; an exception still reaches the
// caller.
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
