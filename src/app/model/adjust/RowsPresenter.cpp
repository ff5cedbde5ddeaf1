/*
 * Turns edit, spin and slider events into row changes, messages and previews. A preview goes out
 * only while session.preview is on and no row is invalid, so one bad row holds back all of them.
 */
#include "RowsPresenter.h"

#include <algorithm>

bool RowsPresenter::AnyInvalid() const {
    return std::any_of(rows.begin(), rows.end(), [](const IntegerRow& row) { return row.invalid; });
}

bool RowsPresenter::OnValueTextUpdate(size_t row, const std::string& typed) {
    return rows.at(row).TakeTypedText(typed);
}

void RowsPresenter::OnValueTextChange(size_t row) {
    IntegerRow& r = rows.at(row);
    if (!r.TakeTextValue()) {
        message = r.RangeMessage();
        okEnabled = false;
        session.Beep();
        selectRow = int(row);
        return;
    }
    ApplyPreview();
    // Correcting one row must not enable OK while another is still out of range.
    if (!AnyInvalid()) ClearRangeMessage();
}

void RowsPresenter::OnSpin(size_t row, int position, int delta) {
    if (!rows.at(row).Spin(position, delta)) session.Beep();
    if (!AnyInvalid()) ClearRangeMessage();
    ApplyPreview();
}

// Sends no preview while the slider moves; OnSliderReleased does that.
void RowsPresenter::OnScroll(size_t row, int code, int thumb) {
    rows.at(row).Scroll(code, thumb);
    if (!AnyInvalid()) ClearRangeMessage();
}

void RowsPresenter::OnPreviewClicked(bool ticked) {
    session.OnPreviewClicked(ticked, [this] { ApplyPreview(); });
}

void RowsPresenter::ApplyPreview() {
    if (session.preview && !AnyInvalid()) SendPreview();
}

void RowsPresenter::ClearRangeMessage() {
    okEnabled = true;
    message.clear();
}
