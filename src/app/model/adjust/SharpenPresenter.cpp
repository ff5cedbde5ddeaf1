/*
 * Keeps three sharpening values in step with their edits, sliders and presets, and decides which
 * rows are usable. InitDialog sets the ranges that every later check and clamp relies on. Typing
 * passes through OnValueTextUpdate, which filters or explains the text, and then
 * OnValueTextChange, which reads and checks it. The radius is held as whole tenths throughout, so
 * its text needs its own conversion both ways.
 */
#include "SharpenPresenter.h"

#include "CLocaleText.h"
#include "Image.h"
#include "LocalizedText.h"
#include "ProfileItem.h"
#include "StringIds.h"

#include <algorithm>
#include <cstdlib>

SharpenPresenter::SharpenPresenter(AdjustmentTarget* target, EnableTarget& dialog, NimbalCore::Image* image,
                                   const NimbalCore::ImageProcessParam& params)
    : RowsPresenter(target, dialog, PI_SHARPENING_PREVIEW, 3), image_(image), params_(params) {}

std::string SharpenPresenter::TenthsText(int tenths) {
    return ToLocaleDecimalPoint(FormatCLocale("%3.1f", tenths * 0.1));
}

// For "-1.5" the whole part is 1 and the tenth 5, giving -15, which the radius range of 0 to 100
// then rejects.
int SharpenPresenter::ReadTenths(const std::string& text) {
    const std::string plain = FromLocaleDecimalPoint(text);
    size_t i = 0;
    while (i < plain.size() && (plain[i] == ' ' || plain[i] == '\t')) ++i;
    bool negative = false;
    if (i < plain.size() && (plain[i] == '-' || plain[i] == '+')) negative = plain[i++] == '-';
    long long whole = 0;
    bool digits = false;
    while (i < plain.size() && plain[i] >= '0' && plain[i] <= '9') {
        // The cap keeps a long run of digits from overflowing: the largest result is 10000009
        // tenths, which fits an int and is still far out of range.
        whole = std::min<long long>(whole * 10 + (plain[i++] - '0'), 1000000);
        digits = true;
    }
    int tenth = 0;
    // A point counts only with a digit after it: "2." gives 20 and ".5" gives 5.
    if (i < plain.size() && plain[i] == '.' && i + 1 < plain.size() && plain[i + 1] >= '0' && plain[i + 1] <= '9') {
        tenth = plain[i + 1] - '0';
        digits = true;
    }
    if (!digits) return 0;
    const long long tenths = whole * 10 + tenth;
    return int(negative ? -tenths : tenths);
}

void SharpenPresenter::InitDialog() {
    session.LoadPreview();
    atCaptureEnabled = image_ && image_->HasAtCaptureParams();
    rows[kAmount].SetRange(0, 20, 2);
    rows[kAmount].messageId = IDS_SHARPEN_AMOUNT_RANGE;
    rows[kRadius].SetRange(0, 100, 10);
    rows[kRadius].minimumLabel = TenthsText(0);
    rows[kRadius].maximumLabel = TenthsText(100);
    rows[kRadius].messageId = IDS_SHARPEN_RADIUS_RANGE;
    rows[kThreshold].SetRange(0, 255, 25);
    rows[kThreshold].messageId = IDS_SHARPEN_THRESHOLD_RANGE;
    tickFrequency = {2, 10, 17};
    SetValue(kAmount, params_.sharpenAmount);
    SetValue(kRadius, params_.sharpenRadius);
    SetValue(kThreshold, params_.sharpenThreshold);
    AmountRule();
    // Runs last because it sets all three flags and so overrides AmountRule. With amount 5 and
    // radius 0, AmountRule would leave the threshold usable, but this leaves only the radius.
    ChainRule();
}

void SharpenPresenter::SetValue(size_t row, int value) {
    rows[row].SetValue(value);
    // The row holds tenths, so the edit's text is written again in decimal form: 23 becomes 2.3.
    if (row == kRadius) rows[row].text = TenthsText(value);
}

// Leaves the amount's own flag alone, so with amount 0 the other two rows are disabled without
// touching it.
void SharpenPresenter::AmountRule() {
    const bool on = Amount() != 0;
    rowEnabled[kRadius] = on;
    rowEnabled[kThreshold] = on;
}

void SharpenPresenter::ChainRule() {
    const bool radius = Radius() != 0, amount = Amount() != 0;
    if (radius && amount)
        rowEnabled = {true, true, true};
    else if (!radius && amount)
        rowEnabled = {false, true, false};
    else
        rowEnabled = {true, false, false};
}

void SharpenPresenter::ShowRangeMessage(size_t row) { message = rows[row].RangeMessage(); }

// The first invalid row, in the order amount, radius, threshold, supplies the message. OK is
// enabled again only when none is invalid.
void SharpenPresenter::RefreshMessage() {
    for (size_t row : {size_t(kAmount), size_t(kRadius), size_t(kThreshold)}) {
        if (rows[row].invalid) {
            ShowRangeMessage(row);
            return;
        }
    }
    message.clear();
    okEnabled = true;
}

void SharpenPresenter::OnScroll(size_t row, int code, int thumb) {
    rows.at(row).Scroll(code, thumb);
    // Scroll works in whole numbers, so going through SetValue restores the radius's decimal text.
    SetValue(row, rows[row].value);
    if (row == kAmount)
        AmountRule();
    else if (row == kRadius)
        ChainRule();
    RefreshMessage();
}

void SharpenPresenter::OnSpin(size_t row, int position, int delta) {
    if (!rows.at(row).Spin(position, delta)) session.Beep();
    SetValue(row, rows[row].value);
    RefreshMessage();
    if (row == kAmount)
        AmountRule();
    else if (row == kRadius)
        ChainRule();
    ApplyPreview();
}

bool SharpenPresenter::OnValueTextUpdate(size_t row, const std::string& typed) {
    IntegerRow& r = rows.at(row);
    if (row != kRadius) {
        // Empty text passes this test, and OnValueTextChange then reads it as 0.
        if (!std::all_of(typed.begin(), typed.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
        r.text = typed;
        r.invalid = false;
        return true;
    }
    r.text = typed;
    const size_t first = typed.find_first_not_of(" \t");
    const size_t last = typed.find_last_not_of(" \t");
    // Text of blanks alone has no first character to find, so it becomes empty and counts as
    // unreadable.
    const std::string trimmed = first == std::string::npos ? std::string() : typed.substr(first, last - first + 1);
    const bool readable = !trimmed.empty() && trimmed.find_first_not_of("0123456789.,") == std::string::npos;
    if (readable) {
        r.invalid = false;
        ChainRule();
        return true;
    }
    ShowRangeMessage(kRadius);
    // Text such as "abc" reads as 0, which is in range, so the OnValueTextChange that follows
    // would clear the message and enable OK. The flag makes it skip that refresh once.
    skipRadiusMessage_ = true;
    session.Beep();
    selectRow = int(kRadius);
    ChainRule();
    okEnabled = false;
    return true;
}

void SharpenPresenter::OnValueTextChange(size_t row) {
    IntegerRow& r = rows.at(row);
    const int read = row == kRadius ? ReadTenths(r.text) : std::atoi(r.text.c_str());
    // A rejected number leaves r.value at the last accepted one, and the rules below work from
    // that.
    if (read < r.minimum || read > r.maximum) {
        r.invalid = true;
        ShowRangeMessage(row);
        okEnabled = false;
        session.Beep();
        selectRow = int(row);
        if (row == kAmount) AmountRule();
        if (row == kRadius) ChainRule();
        return;
    }
    r.value = read;
    if (row == kRadius && skipRadiusMessage_)
        skipRadiusMessage_ = false;
    else
        RefreshMessage();
    ApplyPreview();
    if (row == kAmount) AmountRule();
    if (row == kRadius) ChainRule();
}

// With several invalid rows, the message follows the one that has the focus.
void SharpenPresenter::OnValueTextFocus(size_t row) {
    if (rows.at(row).invalid) ShowRangeMessage(row);
}

void SharpenPresenter::SetTriple(const int32_t (&triple)[3]) {
    for (size_t row = 0; row < 3; ++row) {
        // Values beyond a row's range are held at its ends: an amount of 25 becomes 20.
        SetValue(row, std::clamp(int(triple[row]), rows[row].minimum, rows[row].maximum));
        rows[row].invalid = false;
    }
    skipRadiusMessage_ = false;
    message.clear();
    okEnabled = true;
    AmountRule();
    ChainRule();
    ApplyPreview();
}

void SharpenPresenter::OnPreset(int index) {
    if (!image_) return;
    int32_t triple[3] = {0, 0, 0};
    image_->GetSharpenPreset(index, triple);
    SetTriple(triple);
}

void SharpenPresenter::OnAtCapture() {
    if (!image_ || !image_->HasAtCaptureParams()) return;
    const NimbalCore::ImageProcessParam atCapture = image_->GetAtCaptureParams();
    const int32_t triple[3] = {atCapture.sharpenAmount, atCapture.sharpenRadius, atCapture.sharpenThreshold};
    SetTriple(triple);
}

void SharpenPresenter::SendPreview() {
    // Local copies let the lambda carry the three numbers without referring to the presenter.
    const int amount = Amount(), radius = Radius(), threshold = Threshold();
    session.Send([=](AdjustmentTarget& target) { target.SetSharpening(amount, radius, threshold); });
}
