#pragma once
// What every adjustment dialog shares while it runs: the Preview box and the
// settings item that remembers it, previews sent to the document with the
// dialog held busy, the revert when Preview is cleared, the beep, and the
// cursor read-out the dialog keeps alive for the view it covers.
#include "AdjustmentTarget.h"
#include "EnableTarget.h"
#include "IntPoint.h"
#include "IntRect.h"

#include <functional>

// The id of the message line of every adjustment dialog (the range message
// that disables OK).
constexpr int kAdjustMessageLine = 1224;

class AdjustmentSession {
public:
    // target may be null: nothing is previewed. previewItem is the settings
    // item of the Preview box; 0 for a dialog without one.
    AdjustmentSession(AdjustmentTarget* target, EnableTarget& dialog, int previewItem)
        : target_(target), dialog_(dialog), previewItem_(previewItem) {}

    // The Preview box as last kept (on opening).
    void LoadPreview();
    // Keeps the Preview box (on OK only).
    void SavePreview();

    // Runs the call on the target with the dialog disabled and busy; the
    // dialog is given back however the call ends.
    void Send(const std::function<void(AdjustmentTarget&)>& call);
    // The Preview box was clicked: ticked runs apply, cleared takes the
    // images back to their state at launch and keeps the undo step.
    void OnPreviewClicked(bool ticked, const std::function<void()>& apply);

    void Beep();
    // The lParam of the cursor report: 0 while the cursor is over the
    // dialog, otherwise its screen point packed as x in bits 0-15 and y in
    // bits 16-31.
    static long CursorParam(const IntRect& dialog, IntPoint cursor);
    // The screen point of a cursor report; false for 0 (over the dialog).
    static bool CursorPoint(long param, IntPoint& screen);

    bool preview = false;
    // The user interface's beep; tests count instead.
    std::function<void()> beep;
    int beeps = 0;

private:
    AdjustmentTarget* target_;
    EnableTarget& dialog_;
    int previewItem_;
};
