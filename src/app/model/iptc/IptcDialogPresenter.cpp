/*
 * Drives the IPTC dialog: ShowRecord spreads a record over the fields, BuildRecord makes one from
 * them, and ApplyToImage writes it to the current image. image_ is what that image is taken to
 * hold, working_ the record last shown or applied, and last_ the one Get Last brings back and
 * OnDestroy stores. state_ tells whether the fields came from the image or from Get Last and
 * whether they changed since. InitDialog must run before the button handlers, because it fills the
 * selection and loads the first record.
 */
#include "IptcDialogPresenter.h"

#include "FileDoor.h"
#include "Image.h"
#include "ImageCommandDocument.h"
#include "ImageRendering.h"
#include "IptcLastRecordStore.h"
#include "SaveFailureText.h"
#include "LocalTime.h"
#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "WhiteBalanceFileCommand.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

using NimbalCore::Image;
using NimbalCore::ImageRendering;
using NimbalCore::IPTCNAARecord2;

namespace {

constexpr uint8_t kDatasetVersion = 0;
constexpr uint8_t kDatasetUrgency = 10;
constexpr uint8_t kDatasetDateCreated = 55;
constexpr uint8_t kDatasetProgram = 65;
constexpr uint8_t kDatasetProgramVersion = 70;
// Item 0 stands for no urgency; items 1 to 8 are written as that digit.
constexpr int kUrgencyItems = 9;
constexpr int kDateLength = 8;
// BuildRecord splits at the semicolon alone and trims the items, so the two blanks are for display
// and do not end up in the record.
const char kItemSeparator[] = ";  ";

// At most maxBytes bytes, never ending inside a UTF-8 character.
std::string CutToBytes(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[end] is the first byte to be dropped; if it continues a character, the cut moves back
    // to where that character starts. With a limit of 3, a text of two plain letters and a
    // two-byte one is cut to the two plain letters.
    size_t end = maxBytes;
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

void Add(IPTCNAARecord2& record, uint8_t dataset, const std::string& text) {
    int index = 0;
    // A dataset number the record does not know is passed over silently.
    if (!IPTCNAARecord2::FindDatasetIndex(dataset, &index)) return;
    // A text longer than the dataset allows is refused by the record.
    record.AddDataset(index, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
}

// Turns a record's index back into a dataset number. The table is filled once by asking
// FindDatasetIndex about the 256 possible numbers. An index outside it gives 0xFF, which matches
// none of the dialog's datasets.
uint8_t DatasetOf(int index) {
    static uint8_t numbers[IPTCNAARecord2::kDatasetCount + 1] = {};
    static const bool filled = [] {
        for (int n = 0; n < 256; ++n) {
            int i = 0;
            if (IPTCNAARecord2::FindDatasetIndex(uint8_t(n), &i) && i >= 0 && i < IPTCNAARecord2::kDatasetCount)
                numbers[i] = uint8_t(n);
        }
        return true;
    }();
    (void)filled;
    return index >= 0 && index < IPTCNAARecord2::kDatasetCount ? numbers[index] : 0xFF;
}

// ApplyToImage uses this to choose what it carries over from the image. A field the user emptied
// must answer true here, or its old text would come back.
bool WrittenByDialog(uint8_t dataset) {
    if (dataset == kDatasetVersion || dataset == kDatasetUrgency || dataset == kDatasetDateCreated ||
        dataset == kDatasetProgram || dataset == kDatasetProgramVersion)
        return true;
    for (const auto& field : IptcDialogPresenter::Fields())
        if (field.dataset == dataset) return true;
    return false;
}

bool ValidDate(const IptcDate& d) {
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it indexes the table. The table allows 29 days in February, and
    // the lines below refuse the 29th outside leap years: 1900 is none, 2000 is one.
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > days[d.month - 1]) return false;
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    return d.month != 2 || d.day <= 28 || leap;
}

IptcDate ClockToday() {
    std::tm tm{};
    if (!lumora::LocalTime::fromTime(std::time(nullptr), tm)) return IptcDate{2000, 1, 1};
    // tm counts years from 1900 and months from 0.
    return IptcDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// A record that holds nothing the dialog could show: none at all, or the
// version dataset alone.
bool HoldsNothing(const IPTCNAARecord2& record) { return record.IsEmpty() || record.GetLength() == 0; }

} // namespace

const std::vector<IptcDialogPresenter::Field>& IptcDialogPresenter::Fields() {
    // BuildRecord adds datasets in the order of these rows. It writes the urgency when it reaches
    // the category row, so that row must stay, and stay behind the object name. Supplemental
    // categories and keywords are lists, with at most 32 and 64 bytes to an item.
    static const std::vector<Field> fields{
        {kIptcObjectName, 5, 64, false, 0},
        {kIptcCategory, 15, 3, false, 0},
        {kIptcSupplementalCategory, 20, 1024, true, 32},
        {kIptcKeywords, 25, 1024, true, 64},
        {kIptcSpecialInstructions, 40, 256, false, 0},
        {kIptcByline, 80, 32, false, 0},
        {kIptcBylineTitle, 85, 32, false, 0},
        {kIptcCity, 90, 32, false, 0},
        {kIptcProvinceState, 95, 32, false, 0},
        {kIptcCountryName, 101, 64, false, 0},
        {kIptcTransmissionReference, 103, 32, false, 0},
        {kIptcHeadline, 105, 256, false, 0},
        {kIptcCredit, 110, 32, false, 0},
        {kIptcSource, 115, 32, false, 0},
        {kIptcCaption, 120, 2000, false, 0},
        {kIptcCaptionWriter, 122, 32, false, 0},
        {kIptcCopyrightNotice, 116, 128, false, 0},
    };
    return fields;
}

IptcDialogPresenter::IptcDialogPresenter(DialogView& controls, IptcDialogView& dialog, ImageCommandDocument& document,
                                         std::function<IptcDate()> today)
    : view_(controls), dialog_(dialog), document_(document),
      today_(today ? std::move(today) : std::function<IptcDate()>(ClockToday)) {}

void IptcDialogPresenter::InitDialog() {
    // The date must be set before RecordOf runs below, as a record filled with defaults takes its
    // date from the dialog.
    dialog_.SetDate(today_());
    view_.ClearList(kIptcUrgency);
    // The nine urgency texts must have consecutive string ids, starting with the one for none.
    for (int i = 0; i < kUrgencyItems; ++i)
        view_.AddListItem(kIptcUrgency, LoadTranslatedString(IDS_IPTC_URGENCY_NONE + i));
    view_.SetListSelection(kIptcUrgency, 0);

    preview_ = document_.CommandKind() == ImageCommandDocument::Kind::kPreview;
    selection_ = document_.GetSelectedImages();
    // A preview counts as one image, which leaves both the previous and the next button disabled.
    count_ = preview_ ? 1 : int(selection_.size());
    index_ = 0;
    UpdateCaption();
    EnablePrevNext();

    image_ = RecordOf(CurrentImage());
    last_ = IptcLastRecordStore::Load();
    working_ = image_;
    ShowRecord(working_);
    state_ = kLoaded;
}

ImageRendering* IptcDialogPresenter::CurrentRendering() {
    // A preview ignores index_ and works on its first rendering. In both branches an empty
    // selection gives null, which the callers check.
    if (preview_) return selection_.empty() ? nullptr : selection_.front();
    if (index_ < 0 || index_ >= count_ || size_t(index_) >= selection_.size()) return nullptr;
    return selection_[size_t(index_)];
}

Image* IptcDialogPresenter::CurrentImage() {
    ImageRendering* rendering = CurrentRendering();
    if (!rendering || !rendering->GetImage()) return nullptr;
    return rendering->GetImage()->Get();
}

// Gives a record to show. If the image has nothing to show, the defaults go into this local record
// and the image stays as it is. Callers put the result in both image_ and working_, so the two
// start out equal.
IPTCNAARecord2 IptcDialogPresenter::RecordOf(Image* image) {
    IPTCNAARecord2 record;
    if (image) record = *image->GetIPTCRecord();
    if (HoldsNothing(record)) {
        if (!record.HasValidHeader()) record.Reset();
        AddFixedDatasets(record, true);
    }
    return record;
}

void IptcDialogPresenter::AddFixedDatasets(IPTCNAARecord2& record, bool withDate) {
    if (withDate) {
        const IptcDate date = dialog_.GetDate();
        char text[32];
        // Year, month and day without separators: 5 March 2024 becomes 20240305, the form
        // ShowRecord takes apart.
        std::snprintf(text, sizeof text, "%04d%02d%02d", date.year, date.month, date.day);
        Add(record, kDatasetDateCreated, text);
    }
    Add(record, kDatasetProgram, LoadTranslatedString(IDS_IPTC_PROGRAM_NAME));
    const std::string version = LoadTranslatedString(IDS_IPTC_PROGRAM_VERSION);
    const size_t digit = version.find_first_of("0123456789");
    // The version is kept from its first digit on, so a text like "Version 4.2" gives 4.2. A text
    // without a digit, or one that starts with a digit, adds no version.
    if (digit != std::string::npos && digit > 0) Add(record, kDatasetProgramVersion, version.substr(digit));
}

void IptcDialogPresenter::ClearFields() {
    dialog_.SetDate(today_());
    view_.SetListSelection(kIptcUrgency, 0);
    for (const Field& field : Fields()) view_.SetItemText(field.control, "");
}

void IptcDialogPresenter::ShowRecord(const IPTCNAARecord2& record) {
    // Whatever the record lacks must show as empty and not as the previous image's text. This also
    // sets today's date, which stays if the record has no usable one.
    ClearFields();
    std::vector<std::string> texts(Fields().size());
    bool dated = false;
    // The walk runs over a copy, so the caller's record is not touched by it.
    IPTCNAARecord2 reader(record);
    int index = 0;
    const uint8_t* data = nullptr;
    uint16_t length = 0;
    for (bool more = reader.GetFirstDataset(&index, &data, &length); more;
         more = reader.GetNextDataset(&index, &data, &length)) {
        const uint8_t dataset = DatasetOf(index);
        // Built with its length, as the dataset's bytes need not end in a zero.
        const std::string text(reinterpret_cast<const char*>(data), length);
        if (dataset == kDatasetUrgency) {
            const int urgency = std::atoi(text.c_str());
            // A number outside 0 to 8 leaves the selection on none, as ClearFields set it.
            if (urgency >= 0 && urgency < kUrgencyItems) view_.SetListSelection(kIptcUrgency, urgency);
            continue;
        }
        if (dataset == kDatasetDateCreated) {
            // A date of another length, or one that does not exist, is skipped and leaves dated
            // false, so DateCounts does not take it for the record's own.
            if (text.size() != kDateLength) continue;
            const IptcDate date{std::atoi(text.substr(0, 4).c_str()), std::atoi(text.substr(4, 2).c_str()),
                                std::atoi(text.substr(6, 2).c_str())};
            if (!ValidDate(date)) continue;
            dialog_.SetDate(date);
            dated = true;
            continue;
        }
        for (size_t f = 0; f < Fields().size(); ++f) {
            if (Fields()[f].dataset != dataset) continue;
            // Repeated datasets are joined, so sea and boat show as "sea;  boat". In a single
            // field a later dataset replaces an earlier one.
            if (Fields()[f].repeated && !texts[f].empty())
                texts[f] += kItemSeparator + text;
            else
                texts[f] = text;
        }
    }
    for (size_t f = 0; f < Fields().size(); ++f) view_.SetItemText(Fields()[f].control, texts[f]);
    dateFromRecord_ = dated;
    // Read back from the control, so DateCounts compares two values from the same source.
    dateShown_ = dialog_.GetDate();
}

// Tells whether the shown date is to be written: when the record brought one or the user changed
// it. Without this test, today's date, shown as a stand-by, would be written to undated images.
bool IptcDialogPresenter::DateCounts() { return dateFromRecord_ || !(dialog_.GetDate() == dateShown_); }

void IptcDialogPresenter::BuildRecord(IPTCNAARecord2& record) {
    record.Reset();
    // Date and program go in first; whether the date is included is decided by DateCounts.
    AddFixedDatasets(record, DateCounts());
    for (const Field& field : Fields()) {
        // Urgency comes between the object name and the category.
        if (field.control == kIptcCategory) {
            const int urgency = view_.GetListSelection(kIptcUrgency);
            if (urgency >= 1 && urgency < kUrgencyItems)
                Add(record, kDatasetUrgency, std::string(1, char('0' + urgency)));
        }
        const std::string text = view_.GetItemText(field.control);
        if (text.empty()) continue;
        if (field.repeated) {
            const std::string whole = TrimBlanks(text);
            size_t start = 0;
            // Blank items are dropped, so "sea; ;boat;" gives sea and boat. The test is <= because
            // a closing semicolon leaves start at the very end, where substr still returns an
            // empty item; the next start lies beyond it and ends the loop.
            while (start <= whole.size()) {
                size_t end = whole.find(';', start);
                if (end == std::string::npos) end = whole.size();
                const std::string item =
                    CutToBytes(TrimBlanks(whole.substr(start, end - start)), size_t(field.itemBytes));
                if (!item.empty()) Add(record, field.dataset, item);
                start = end + 1;
            }
        } else {
            // The field counts characters, the dataset bytes: a text of
            // accented letters that fits the field is cut, not dropped.
            uint16_t most = 0;
            IPTCNAARecord2::GetMaxLength(field.dataset, &most);
            Add(record, field.dataset, CutToBytes(text, most));
        }
    }
}

// Also moves state_ to the matching changed state, so a call has an effect even when the answer is
// ignored.
bool IptcDialogPresenter::IsModified() {
    IPTCNAARecord2 fields;
    BuildRecord(fields);
    // The first comparison finds edits in the fields. The second finds a working_ that was
    // replaced by Get Last, Load or Clear and has not reached the image yet.
    if (fields.IsEqual(working_) && working_.IsEqual(image_)) return false;
    if (state_ == kLoaded)
        state_ = kChangedAfterLoad;
    else if (state_ == kGotLast)
        state_ = kChangedAfterGetLast;
    return true;
}

void IptcDialogPresenter::ApplyToImage() {
    BuildRecord(working_);
    if (Image* image = CurrentImage()) {
        // The datasets the dialog has no field for stay as the image had
        // them, and so does its date when the dialog leaves the date alone.
        IPTCNAARecord2 record(working_);
        const bool keepDate = !DateCounts();
        IPTCNAARecord2 own(*image->GetIPTCRecord());
        int index = 0;
        const uint8_t* data = nullptr;
        uint16_t length = 0;
        for (bool more = own.GetFirstDataset(&index, &data, &length); more;
             more = own.GetNextDataset(&index, &data, &length)) {
            const uint8_t dataset = DatasetOf(index);
            if (index >= IPTCNAARecord2::kDatasetCount) continue;
            if (!WrittenByDialog(dataset) || (keepDate && dataset == kDatasetDateCreated))
                record.AddDataset(index, data, length);
        }
        image->SetIPTCRecord(record);
        image_ = record;
    }
    // Taken from working_ and not from the merged record, so the datasets carried over from one
    // image do not reach another through Get Last.
    last_ = working_;
    state_ = kLoaded;
}

void IptcDialogPresenter::LoadFromImage() {
    image_ = RecordOf(CurrentImage());
    working_ = image_;
    state_ = kLoaded;
    ShowRecord(working_);
}

void IptcDialogPresenter::UpdateCaption() {
    view_.SetItemText(kIptcPosition, SubstituteNumbers(LoadTranslatedString(IDS_COUNT_OF_TOTAL), {index_ + 1, count_}));
    Image* image = CurrentImage();
    view_.SetCaption(image ? TranslatedText(IDS_IPTC_TITLE, {image->GetFileName()}) : std::string());
}

void IptcDialogPresenter::UpdateCaptionAndThumbnail() {
    UpdateCaption();
    dialog_.RepaintThumbnail();
}

void IptcDialogPresenter::DisableButton(int id) {
    // Focus and default move to Done before the button goes grey, because a disabled button that
    // keeps the focus leaves the keyboard without a target.
    if (dialog_.GetFocusedItem() == id || dialog_.GetDefaultButton() == id) {
        view_.FocusItem(kIptcDone);
        dialog_.SetDefaultButton(kIptcDone);
    }
    view_.EnableItem(id, false);
}

void IptcDialogPresenter::EnablePrevNext() {
    // With three images, index 0 allows next alone, index 1 both, and index 2 previous alone.
    if (count_ <= 1) {
        DisableButton(kIptcPrev);
        DisableButton(kIptcNext);
    } else if (index_ <= 0) {
        view_.EnableItem(kIptcNext, true);
        DisableButton(kIptcPrev);
    } else if (index_ >= count_ - 1) {
        view_.EnableItem(kIptcPrev, true);
        DisableButton(kIptcNext);
    } else {
        view_.EnableItem(kIptcPrev, true);
        view_.EnableItem(kIptcNext, true);
    }
}

void IptcDialogPresenter::MakeDefault(int id) { dialog_.SetDefaultButton(id); }

void IptcDialogPresenter::OnSave() {
    MakeDefault(kIptcSave);
    ApplyToImage();
}

void IptcDialogPresenter::Step(int delta) {
    MakeDefault(delta > 0 ? kIptcNext : kIptcPrev);
    // An image merely passed by keeps its record as it was.
    if (IsModified()) ApplyToImage();
    // The changes are applied before this line because ApplyToImage finds its image through
    // index_. The inner max keeps the upper bound at 0 for an empty selection, as clamp needs
    // bounds in order.
    if (!preview_) index_ = std::clamp(index_ + delta, 0, std::max(count_ - 1, 0));
    LoadFromImage();
    UpdateCaptionAndThumbnail();
    EnablePrevNext();
}

void IptcDialogPresenter::OnNext() { Step(1); }

void IptcDialogPresenter::OnPrev() { Step(-1); }

void IptcDialogPresenter::OnApplyToAll() {
    if (preview_) {
        ApplyToImage();
        return;
    }
    const int current = index_;
    // The member itself is the loop variable, since ApplyToImage looks up its image by it; the old
    // position is put back afterwards. The fields do not change meanwhile, so each image gets the
    // same texts besides what it keeps of its own.
    for (index_ = 0; index_ < count_; ++index_) ApplyToImage();
    index_ = current;
    // What the current image now holds is what later changes are measured by.
    if (Image* image = CurrentImage()) image_ = *image->GetIPTCRecord();
}

void IptcDialogPresenter::OnGetLast() {
    // Called for its effect on state_: the two tests below must see edits made since the last
    // load.
    IsModified();
    if (state_ == kLoaded && working_.IsEqual(last_)) return;
    // A second press without an edit in between has nothing new to bring.
    if (state_ == kGotLast || state_ == kNotLoaded) return;
    working_ = last_;
    ShowRecord(working_);
    state_ = kGotLast;
}

void IptcDialogPresenter::OnClear() {
    ClearFields();
    // The image keeps its record for now; the emptied working_ makes IsModified report a change,
    // and Done or a step then writes it.
    working_.Reset();
    // The cleared date control shows a date the user sees: it is written.
    dateFromRecord_ = true;
    dateShown_ = dialog_.GetDate();
}

void IptcDialogPresenter::OnSaveAs() {
    IPTCNAARecord2 record;
    // Made from the fields alone, so datasets the dialog has no field for are not in the file.
    // working_ and state_ stay as they are: saving to a file does not count as applying to the
    // image.
    BuildRecord(record);
    // The files are weighed, written and read on the door's side: the
    // document or the chosen file may lie on a place that stopped
    // answering. Unanswered, the picker starts where it will; the write
    // waits for the place with the window answering.
    const std::string documentPath = documentPath_;
    const std::string start = FileDoor::Ask([documentPath] {
                                  return WhiteBalanceFileCommand::InitialFolder(documentPath);
                              }).value_or(std::string());
    const std::string path =
        dialog_.AskSavePath(LoadTranslatedString(IDS_IPTC_FILE_FILTER), start, LoadTranslatedString(IDS_IPTC_UNTITLED));
    if (path.empty()) return;
    int why = 0;
    const bool written =
        FileDoor::Run([&record, &path, &why] { return record.WriteToFile(NimbalCore::FilePathSpec(path), &why); }, {});
    // why is filled by the write and supplies the cause in the message.
    if (!written) {
        MessageBoxService::Current().ShowWithIcon(
            WithWriteFailureCause(TranslatedText(IDS_IPTC_WRITE_FAILED, {path}), WriteFailureCause(why)),
            LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk, MessageBoxService::kExclamation);
        view_.FocusItem(kIptcDone);
    }
    last_ = record;
}

void IptcDialogPresenter::OnLoad() {
    // The question comes up only when there are changes to lose; Cancel leaves without opening the
    // file picker.
    if (IsModified() && MessageBoxService::Current().Show(LoadTranslatedString(IDS_IPTC_LOAD_LOSES_CHANGES),
                                                          LoadTranslatedString(IDS_APP_TITLE),
                                                          MessageBoxService::kOkCancel) != MessageBoxService::kAnswerOk)
        return;
    const std::string path = dialog_.AskOpenPath(LoadTranslatedString(IDS_IPTC_FILE_FILTER));
    if (path.empty()) return;
    // A file that cannot be read, or whose place does not answer, leaves
    // the fields as they are.
    const std::optional<std::optional<IPTCNAARecord2>> read = FileDoor::Ask([path]() -> std::optional<IPTCNAARecord2> {
        IPTCNAARecord2 record;
        if (!record.ReadFromFile(NimbalCore::FilePathSpec(path))) return std::nullopt;
        return record;
    });
    // The outer optional is empty when no answer came, the inner one when the file could not be
    // read; both end in the same message.
    if (!read || !*read) {
        MessageBoxService::Current().ShowWithIcon(TranslatedText(IDS_IPTC_READ_FAILED, {path}),
                                                  LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk,
                                                  MessageBoxService::kExclamation);
        return;
    }
    // Loading fills the fields but does not touch the image. If the record differs from image_,
    // IsModified reports it, and the next step or Done applies it.
    working_ = **read;
    ShowRecord(working_);
}

void IptcDialogPresenter::OnDone() {
    // A record brought by Get Last is written even when nothing was edited after it.
    if (IsModified() || state_ == kGotLast) ApplyToImage();
}

void IptcDialogPresenter::OnDestroy() {
    // A dialog that never read the stored record does not overwrite it.
    if (state_ != kNotLoaded) IptcLastRecordStore::Save(last_);
}
