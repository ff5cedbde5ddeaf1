#pragma once
// Recorded by a dialog just before it switches itself off to hand its
// settings to a document (to apply them, or to render them again), so that
// progress windows shown meanwhile know which window to keep off and to turn
// back on. Null while no dialog is waiting on a document.
#include "EnableTarget.h"

extern EnableTarget* BusyDialog;

// Turns the recorded busy dialog, if any, back on and forgets it.
void ReenableBusyDialog();
