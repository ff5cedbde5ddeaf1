#pragma once
// Sizes a dialog to its contents and centres it on its parent, before it
// first shows or after its contents changed.
class wxTopLevelWindow;

void FitAndCentre(wxTopLevelWindow& window);
