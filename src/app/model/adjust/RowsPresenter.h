#pragma once
// The logic of an adjustment dialog made of whole-number rows (slider, edit
// and spin): typed text filtered by keystroke and checked at every change,
// the range message that disables OK, spins held on their range, sliders,
// and previews once every row holds a valid value.
#include "AdjustmentSession.h"
#include "IntegerRow.h"

#include <string>
#include <vector>

class RowsPresenter {
public:
    RowsPresenter(AdjustmentTarget* target, EnableTarget& dialog, int previewItem, size_t rowCount)
        : session(target, dialog, previewItem), rows(rowCount), rowEnabled(rowCount, true) {}
    virtual ~RowsPresenter() = default;

    // A keystroke changed row's edit to typed; false puts the old text back.
    virtual bool OnValueTextUpdate(size_t row, const std::string& typed);
    // The edit's text changed (after a keystroke the filter let in).
    virtual void OnValueTextChange(size_t row);
    virtual void OnValueTextFocus(size_t row) { (void)row; }
    virtual void OnSpin(size_t row, int position, int delta);
    virtual void OnScroll(size_t row, int code, int thumb);
    void OnSliderReleased() { ApplyPreview(); }
    void OnPreviewClicked(bool ticked);
    virtual void OnOK() { session.SavePreview(); }

    bool AnyInvalid() const;

    AdjustmentSession session;
    std::vector<IntegerRow> rows;
    // Whether each row's slider, edit and spin can be used.
    std::vector<bool> rowEnabled;
    std::string message;
    bool okEnabled = true;
    // The edit whose whole text the dialog selects (after a range message);
    // -1 none. The dialog clears it once done.
    int selectRow = -1;

protected:
    void ApplyPreview();
    void ClearRangeMessage();
    virtual void SendPreview() = 0;
};
