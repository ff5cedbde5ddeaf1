/*
 * Turns what the user types in the rename fields into checked values and a sample name. InitDialog
 * fills the fields and ends in Validate. Each change handler copies its fields into baseName_,
 * numDigits_ and startFrom_ and validates again, and OnOK validates once more before letting the
 * dialog close. The choice between one image and several is fixed at construction in multiple_; it
 * decides whether the numbering checks apply and whether a number is put into the name.
 */
#include "RenamePresenter.h"

#include "CLocaleText.h"
#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "ProfileItemManager.h"
#include "RenameValidation.h"
#include "StringIds.h"
#include "Utf8Text.h"

#include <algorithm>
#include <cstdint>

namespace {

// Steps back byte by byte and counts a character only on reaching its first byte, so the cut never
// splits a UTF-8 sequence. A text shorter than n characters comes back whole, and n of 0 gives an
// empty string.
std::string LastCharacters(const std::string& text, size_t n) {
    size_t i = text.size();
    for (size_t count = 0; i > 0 && count < n;) {
        --i;
        if (!IsUtf8Continuation(text[i])) ++count;
    }
    return text.substr(i);
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // Sizes are compared first because std::equal reads as many bytes of b as a has. Only A to Z
    // are folded; other letters must match byte for byte.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The largest value that digits digits hold: 10^digits - 1, and 0 for no
// digits at all.
long long LargestNumber(int digits) {
    if (digits <= 0) return 0;
    long long largest = 1;
    // The loop stops once the value passes INT32_MAX, so a huge digits cannot overflow: 3 gives
    // 999, while 10 or more gives 9999999999, above any int start.
    for (int i = 0; i < digits && largest <= INT32_MAX; ++i) largest *= 10;
    return largest - 1;
}

} // namespace

RenamePresenter::RenamePresenter(DialogView& view, EditFieldView& fields, int imageCount, std::string name,
                                 std::string extension)
    : view_(view), fields_(fields), baseName_(std::move(name)), extension_(std::move(extension)),
      imageCount_(imageCount), multiple_(imageCount > 1) {}

// With digits 3 and start 7, "Trip*a" becomes "Trip007a" and "Trip" becomes "Trip007". Only the
// second form is cut, here to 231 characters, so that the number is never lost from the end.
std::string RenamePresenter::NumberedName(int digits, int start, const std::string& name) {
    // Zero-padded to digits characters, longer when the value needs more.
    const std::string number = FormatCLocale("%0*d", std::clamp(digits, 0, int(kMaxNameLength)), start);
    const size_t star = name.find('*');
    if (star != std::string::npos) return name.substr(0, star) + number + name.substr(star + 1);
    const long long room = (long long)kMaxNameLength - (long long)number.size();
    return Utf8FirstCharacters(name, size_t(std::max(room, 0LL))) + number;
}

std::string RenamePresenter::ApplyNumbering(int digits, int start, const std::string& name) const {
    if (!multiple_) return name;
    return NumberedName(digits, start, name);
}

void RenamePresenter::InitDialog() {
    numDigits_ = 1;
    startFrom_ = 1;
    if (!multiple_) {
        for (int id : {kRenameDigits, kRenameStart, kRenameDigitsLabel, kRenameStartLabel, kRenameNumberGroup})
            view_.EnableItem(id, false);
        fields_.SetTextLimit(kRenameBaseName, kMaxNameLength);
    } else {
        ProfileItemManager settings;
        settings.GetString(PI_SAVE_AS_BASENAME, baseName_);
        settings.GetInt(PI_SAVE_AS_NUM_DIGITS, numDigits_);
        settings.GetInt(PI_SAVE_AS_START_FROM, startFrom_);
        for (int id : {kRenamePreviewLabel, kRenamePreview, kRenameDigitsLabel, kRenameStartLabel, kRenameDigits,
                       kRenameStart, kRenameNumberGroup})
            view_.ShowItem(id, true);
        fields_.SetTextLimit(kRenameDigits, 1);
        fields_.SetTextLimit(kRenameStart, numDigits_);
        fields_.SetNumberQuietly(kRenameDigits, numDigits_);
        fields_.SetNumberQuietly(kRenameStart, startFrom_);
        // The sum is taken as long long because a stored start near the int limit plus the image
        // count would overflow an int.
        const int needed = DigitsForCount((long long)startFrom_ + imageCount_);
        if (numDigits_ < needed) {
            numDigits_ = needed;
            fields_.SetNumberQuietly(kRenameDigits, numDigits_);
        }
        fields_.SetTextLimit(kRenameBaseName, kMaxNameLength - needed);
    }
    view_.SetItemText(kRenameBaseName, baseName_);
    Validate();
}

bool RenamePresenter::Validate() {
    int message = 0;
    bool numberFailed = false;
    // A negative start counts as 0 from here on, before any digit count is worked out from it; the
    // field's own text is not rewritten.
    if (startFrom_ < 0) startFrom_ = 0;
    if (multiple_) {
        if (numDigits_ < DigitsForCount((long long)startFrom_ + imageCount_)) {
            message = IDS_RENAME_DIGITS_FOR_COUNT;
            fields_.SetNumberValid(kRenameDigits, false);
            numberFailed = true;
        }
        // Two digits hold at most 99, so a start of 100 fails here. A later check that also fails
        // replaces the message, so the order of the checks sets which problem is shown.
        if (DigitsForCount(startFrom_) > numDigits_ || startFrom_ > LargestNumber(numDigits_)) {
            message = IDS_RENAME_DIGITS_FOR_START;
            fields_.SetNumberValid(kRenameStart, false);
            numberFailed = true;
        }
        if (numDigits_ < 1 || numDigits_ > kMaxDigits) {
            message = IDS_RENAME_DIGITS_RANGE;
            fields_.SetNumberValid(kRenameDigits, false);
            numberFailed = true;
        }
    }
    // NumberedName replaces only the first star, so a second would stay in the file name.
    if (std::count(baseName_.begin(), baseName_.end(), '*') > 1) message = IDS_RENAME_STARS;
    // A name of spaces alone names no file the user could find again.
    if (!multiple_ && baseName_.find_first_not_of(" \t") == std::string::npos) message = IDS_RENAME_NO_BASE_NAME;
    // Both marks are cleared together, and only when no number check failed; a problem with the
    // base name alone still clears them.
    if (!numberFailed) {
        fields_.SetNumberValid(kRenameDigits, true);
        fields_.SetNumberValid(kRenameStart, true);
    }
    // The preview is refreshed only for usable input, so a failed check leaves the last good name
    // in previewName_.
    if (message == 0) {
        view_.SetItemText(kRenameMessage, std::string());
        UpdatePreview();
        view_.EnableItem(kRenameButton, true);
        return true;
    }
    view_.SetItemText(kRenameMessage, LoadTranslatedString(message));
    view_.EnableItem(kRenameButton, false);
    return false;
}

void RenamePresenter::UpdatePreview() {
    // The extension is joined on after numbering, so the cut to kMaxNameLength does not count it.
    previewName_ = ApplyNumbering(numDigits_, startFrom_, baseName_) + extension_;
    view_.SetItemText(kRenamePreview, previewName_);
}

void RenamePresenter::OnBaseNameChanged() {
    baseName_ = view_.GetItemText(kRenameBaseName);
    Validate();
}

void RenamePresenter::OnNumberChanged() {
    numDigits_ = fields_.GetNumber(kRenameDigits);
    startFrom_ = fields_.GetNumber(kRenameStart);
    // Unusable numbers stop here, before they can set a text limit or shorten the base name. For
    // several images, numDigits_ is 1 to 9 past this point, so room below lies between 225 and
    // 233.
    if (!Validate()) return;
    fields_.SetTextLimit(kRenameStart, numDigits_);
    const int room = kMaxNameLength - std::max(numDigits_, DigitsForCount(startFrom_));
    baseName_ = view_.GetItemText(kRenameBaseName);
    if (Utf8CharacterCount(baseName_) > size_t(room)) baseName_ = Utf8FirstCharacters(baseName_, size_t(room));
    fields_.SetTextLimit(kRenameBaseName, room);
    view_.SetItemText(kRenameBaseName, baseName_);
    // Validate built its preview before the base name was read again and perhaps cut, so the
    // preview is built a second time.
    UpdatePreview();
}

bool RenamePresenter::OnOK() {
    // The default key reaches OK also while the button is disabled.
    if (!Validate()) return false;
    // Compares as many characters from the end of the name as the extension has: with ".jpg",
    // "photo.JPG" passes without a question and "photo.png" asks. An empty extension always
    // matches.
    if (!multiple_ && !EqualIgnoringCase(LastCharacters(baseName_, Utf8CharacterCount(extension_)), extension_)) {
        const int answer =
            MessageBoxService::Current().Show(LoadTranslatedString(IDS_RENAME_EXTENSION_CHANGE),
                                              LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOkCancel);
        if (answer != MessageBoxService::kAnswerOk) return false;
    }
    return true;
}
