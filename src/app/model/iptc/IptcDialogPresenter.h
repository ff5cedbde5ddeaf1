#pragma once
// The IPTC / Job Tracker dialog's logic: the IPTC record 2 of one preview
// image, or of each selected image of a contact sheet in turn, shown in the
// dialog's fields and written back into the images; record files (".ipt")
// loaded and saved; the record applied last kept for the next run.
//
// Applying writes what the fields show and keeps the datasets the dialog has
// no field for; stepping to another image applies only what was changed.
#include "DialogView.h"
#include "IPTCNAARecord2.h"
#include "IptcDialogView.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ImageCommandDocument;

namespace NimbalCore {
class Image;
class ImageRendering;
} // namespace NimbalCore

enum IptcControl : int {
    kIptcDone = 1,
    kIptcLoad = 1001,
    kIptcSaveAs = 1002,
    kIptcSave = 1004,
    kIptcNext = 1005,
    kIptcPrev = 1006,
    kIptcClear = 1007,
    kIptcObjectName = 1008,
    kIptcDateCreated = 1009,
    kIptcCity = 1010,
    kIptcProvinceState = 1011,
    kIptcCountryName = 1012,
    kIptcByline = 1013,
    kIptcBylineTitle = 1014,
    kIptcCredit = 1015,
    kIptcSource = 1016,
    kIptcTransmissionReference = 1017,
    kIptcHeadline = 1019,
    kIptcCaptionWriter = 1020,
    kIptcCategory = 1021,
    kIptcSupplementalCategory = 1022,
    kIptcKeywords = 1023,
    kIptcCopyrightNotice = 1024,
    kIptcSpecialInstructions = 1025,
    kIptcThumbnail = 1026,
    kIptcUrgency = 1027,
    kIptcCaption = 1028,
    kIptcApplyToAll = 1029,
    kIptcGetLast = 1157,
    kIptcPosition = 1158,
};

class IptcDialogPresenter {
public:
    // One text field: its edit, its dataset and the most characters it takes.
    struct Field {
        int control;
        uint8_t dataset;
        int maxChars;
        // Several items separated by ";", one dataset each of at most
        // itemBytes bytes.
        bool repeated;
        int itemBytes;
    };
    // The text fields in the order their datasets are written.
    static const std::vector<Field>& Fields();

    enum State : int { kNotLoaded = 0, kLoaded = 1, kGotLast = 2, kChangedAfterLoad = 3, kChangedAfterGetLast = 4 };

    // controls: the dialog's controls by id; dialog: its date, default
    // button, thumbnail and file choosers. today: the date a cleared date
    // control shows; none takes the clock's.
    IptcDialogPresenter(DialogView& controls, IptcDialogView& dialog, ImageCommandDocument& document,
                        std::function<IptcDate()> today = {});

    // The sheet's folder or the preview's image file: record files are saved
    // from the root of the file system that holds it.
    void SetDocumentPath(const std::string& path) { documentPath_ = path; }
    void InitDialog();
    void OnSave();
    void OnNext();
    void OnPrev();
    void OnApplyToAll();
    void OnGetLast();
    void OnClear();
    void OnSaveAs();
    void OnLoad();
    // Done and closing the window: what was changed (or fetched with Get
    // Last) goes into the image. Escape applies nothing.
    void OnDone();
    // However the dialog ends: the last applied record is kept for later.
    void OnDestroy();

    // Builds a record from the fields: the version, the date and the
    // program's datasets, then every field that is not empty.
    void BuildRecord(NimbalCore::IPTCNAARecord2& record);
    // Fills the fields from the record.
    void ShowRecord(const NimbalCore::IPTCNAARecord2& record);
    // Whether the fields differ from the image's record; moves the state to
    // "changed" when they do.
    bool IsModified();

    int Index() const { return index_; }
    int Count() const { return count_; }
    int GetState() const { return state_; }
    bool IsPreview() const { return preview_; }
    // The rendering at the position; null when there is none.
    NimbalCore::ImageRendering* CurrentRendering();
    const NimbalCore::IPTCNAARecord2& LastApplied() const { return last_; }

    // The fixed datasets: Date Created (when withDate), the program's name
    // and version.
    void AddFixedDatasets(NimbalCore::IPTCNAARecord2& record, bool withDate);

private:
    NimbalCore::Image* CurrentImage();
    void ClearFields();
    void ApplyToImage();
    void LoadFromImage();
    void UpdateCaption();
    void UpdateCaptionAndThumbnail();
    void EnablePrevNext();
    void DisableButton(int id);
    void MakeDefault(int id);
    void Step(int delta);
    // The record an image shows: its own, or the fixed datasets alone when
    // it holds nothing.
    NimbalCore::IPTCNAARecord2 RecordOf(NimbalCore::Image* image);
    // The date is written when the record shown had one or the user picked
    // another: an image without one does not get today's date by being
    // looked at.
    bool DateCounts();

    DialogView& view_;
    IptcDialogView& dialog_;
    ImageCommandDocument& document_;
    std::function<IptcDate()> today_;
    std::string documentPath_;
    bool preview_ = false;
    std::vector<NimbalCore::ImageRendering*> selection_;
    int index_ = -1;
    int count_ = -1;
    int state_ = kNotLoaded;
    NimbalCore::IPTCNAARecord2 image_;
    NimbalCore::IPTCNAARecord2 working_;
    NimbalCore::IPTCNAARecord2 last_;
    bool dateFromRecord_ = true;
    IptcDate dateShown_;
};
