// The IPTC / Job Tracker dialog's logic, headless: the fields and their
// datasets, stepping through a selection, Apply To All, the record files,
// the record kept for the next run, and the one undo step around it all.
#include "IptcCommand.h"
#include "IptcDialogPresenter.h"

#include "FakeShell.h"
#include "HeldShare.h"
#include "ImageCommandDocument.h"
#include "ImageRendering.h"
#include "QuietUndoHost.h"
#include "UndoHistory.h"
#include "StringIds.h"
#include "../../../core/FakeImage.h"
#include "ScratchMount.h"
#include "TempFolder.h"
#include "WindowThreadDoor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using NimbalCore::ImageRendering;
using NimbalCore::IPTCNAARecord2;

// Handed to the presenter as its clock, so results do not depend on the day the tests run. It is
// also the date shown when an image has no usable Date Created.
const IptcDate kIptcToday{2026, 12, 11};

// The dialog as a table of controls, with a date, a default button and the
// file choosers' answers.
class IptcTableView : public FakeDialogView, public IptcDialogView {
public:
    IptcDate GetDate() override { return date; }
    void SetDate(const IptcDate& d) override { date = d; }
    void SetDefaultButton(int id) override { defaultButton = id; }
    int GetDefaultButton() override { return defaultButton; }
    int GetFocusedItem() override { return focus; }
    void RepaintThumbnail() override { ++repaints; }
    // Keeps what the chooser was offered, so a test can check the filter, folder and name, and
    // answers with whatever path the test put in savePath.
    std::string AskSavePath(const std::string& filter, const std::string& folder, const std::string& name) override {
        askedFilter = filter;
        askedFolder = folder;
        askedName = name;
        return savePath;
    }
    std::string AskOpenPath(const std::string&) override { return openPath; }

    IptcDate date;
    int defaultButton = kIptcDone;
    int repaints = 0;
    std::string savePath, openPath, askedFilter, askedFolder, askedName;
};

// A contact sheet's selection or a preview's one image, with a real undo
// history.
class IptcTestDocument : public ImageCommandDocument, public UndoDocument {
public:
    // Members are initialised in the order they are declared, so host has to stay above history,
    // which is built from it. The renderings refer to the test's own FakeImage objects; edits made
    // through the document therefore show up in the images the test holds.
    IptcTestDocument(Kind kind, const std::vector<coretest::FakeImage*>& images) : kind_(kind), history(*this, host) {
        for (coretest::FakeImage* image : images)
            renderings.push_back(
                std::make_unique<ImageRendering>(NimbalCore::ImageRef(image), *image->GetProcessParams()));
    }
    std::vector<ImageRendering*> GetSelectedImages() override {
        std::vector<ImageRendering*> list;
        for (auto& r : renderings) list.push_back(r.get());
        return list;
    }
    // The last image counts as the focused one. With an empty selection the caller gets null and
    // false.
    bool GetFocusedImage(ImageRendering** rendering) override {
        *rendering = renderings.empty() ? nullptr : renderings.back().get();
        return *rendering != nullptr;
    }
    std::optional<UndoSelection> GetUndoSelection() override { return std::nullopt; }
    void RestoreSelection(UndoSelection) override {}
    // The undo calls go on to the real history, so the tests see the very steps a command leaves
    // behind or takes back.
    void BeginUndo(int undo, int redo, bool params, bool iptc, bool tags, bool annotation, bool names) override {
        history.BeginUndo(undo, redo, params, iptc, tags, annotation, names);
    }
    void EndUndo() override { history.EndUndo(); }
    void DiscardLastUndo() override { history.DiscardLastUndo(); }
    void RevertLastUndo(bool pop) override { history.RevertLastUndo(pop); }
    void RevertGroupsOfLastUndo(const std::vector<int>& groups) override { history.RevertGroupsOfLastUndo(groups); }
    void Undo() override { history.Undo(); }
    void Redo() override { history.Redo(); }
    int GetUndoTextId() override { return history.GetUndoTextId(); }
    int GetRedoTextId() override { return history.GetRedoTextId(); }
    bool PasteSettings(const std::vector<int>&) override { return false; }
    void SetDialogActive(bool) override {}
    Kind CommandKind() override { return kind_; }
    bool ApplyProcessParams(const NimbalCore::ImageProcessParam&, ImageRendering*) override { return false; }
    void BeginCommand() override { ++locks; }
    void EndCommand() override { --locks; }
    void MarkModified() override { ++modifiedMarks; }
    bool HasMainWindow() override { return true; }
    int CurrentTool() override { return 0; }

    Kind kind_;
    apptest::QuietUndoHost host;
    UndoHistory history;
    std::vector<std::unique_ptr<ImageRendering>> renderings;
    // Goes up in BeginCommand and down in EndCommand: 1 while a command runs, and back to 0 once
    // it is over.
    int locks = 0;
    int modifiedMarks = 0;
};

// (dataset, text) of every dataset in stored order.
using IptcDatasets = std::vector<std::pair<int, std::string>>;

// The record reports a dataset by its index, not its number, so the table translates: index 4 is
// dataset 10, index 48 is dataset 154. An index past the table's 49 entries comes out as -1.
// Repeated datasets stay separate entries, so the list shows both order and repeats.
IptcDatasets IptcListDatasets(const IPTCNAARecord2& source) {
    static const int numbers[] = {0,   5,   7,   8,   10,  15,  20,  22,  25,  30,  35,  37,  38,  40,  42,  45,  47,
                                  50,  55,  60,  62,  63,  65,  70,  75,  80,  85,  90,  92,  95,  100, 101, 103, 105,
                                  110, 115, 116, 118, 120, 122, 125, 130, 131, 135, 150, 151, 152, 153, 154};
    // The walk runs on a copy, which leaves the caller's record out of it.
    IPTCNAARecord2 record(source);
    IptcDatasets out;
    int index = 0;
    const uint8_t* data = nullptr;
    uint16_t length = 0;
    for (bool more = record.GetFirstDataset(&index, &data, &length); more;
         more = record.GetNextDataset(&index, &data, &length))
        out.emplace_back(index < 49 ? numbers[index] : -1, std::string(reinterpret_cast<const char*>(data), length));
    return out;
}

// Copies the raw bytes out, so a snapshot taken before a dialog run is not affected by what the
// run does to the record. Comparing bytes is stricter than comparing dataset lists: a record that
// was rebuilt with the same meaning but another layout would still differ.
std::vector<uint8_t> IptcBytes(const IPTCNAARecord2& record) {
    const uint8_t* start = nullptr;
    uint32_t size = 0;
    record.GetBuffer(&start, &size);
    return std::vector<uint8_t>(start, start + size);
}

// The reverse of IptcListDatasets: numbers become indexes and the datasets are added in the order
// given, so {25, "one"}, {25, "two"} gives two keywords. The numbers passed in have to be ones the
// record knows.
IPTCNAARecord2 IptcRecordOf(const IptcDatasets& datasets) {
    IPTCNAARecord2 record;
    record.Reset();
    for (const auto& [number, text] : datasets) {
        int index = 0;
        IPTCNAARecord2::FindDatasetIndex(uint8_t(number), &index);
        record.AddDataset(index, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
    }
    return record;
}

// Members are destroyed in reverse order, so the presenter goes first, then the document and the
// images, while the view, the message boxes and the profile store are still there. Keep presenter_
// last, since it is built on the view and the document.
class IptcDialog : public ::testing::Test {
protected:
    // images_ holds plain pointers for the tests and the document, while refs_ keeps the images
    // alive; a test that starts over clears both. Without datasets the image keeps the record it
    // was made with.
    coretest::FakeImage* AddImage(const std::string& name, const IptcDatasets& datasets = {}) {
        auto* image = new coretest::FakeImage("/photos/" + name);
        if (!datasets.empty()) image->SetIPTCRecord(IptcRecordOf(datasets));
        // Storing the record may itself mark the image, so the mark is cleared last; a later
        // IsModified then speaks of the dialog's doing.
        image->SetModified(false);
        images_.push_back(image);
        refs_.emplace_back(image);
        return image;
    }
    // The document takes the images added so far, so AddImage has to come first. Tests that look
    // at the undo step build their own document and call OpenOn inside the command.
    IptcDialogPresenter& Open(ImageCommandDocument::Kind kind = ImageCommandDocument::Kind::kSheet) {
        document_ = std::make_unique<IptcTestDocument>(kind, images_);
        return OpenOn(*document_);
    }
    // The view is assigned in place, which resets its controls and counters but keeps its address.
    // Anything a test sets on the view, such as savePath or openPath, therefore has to be set
    // after opening. The same object is passed twice, once for each of its two interfaces. Opening
    // again replaces the presenter, so a reference from an earlier call is no longer valid.
    IptcDialogPresenter& OpenOn(IptcTestDocument& document) {
        view = IptcTableView();
        presenter_ = std::make_unique<IptcDialogPresenter>(view, view, document, [] { return kIptcToday; });
        presenter_->SetDocumentPath(folder_.path().string());
        presenter_->InitDialog();
        return *presenter_;
    }
    std::string Text(int id) { return view.GetItemText(id); }
    void Type(int id, const std::string& text) { view.SetItemText(id, text); }
    std::string TempPath(const std::string& name) { return folder_.file(name); }

    lumora::test::TempFolder folder_;
    FakeProfileStore store;
    FakeMessageBoxes boxes;
    IptcTableView view;
    std::vector<coretest::FakeImage*> images_;
    std::vector<NimbalCore::ImageRef> refs_;
    std::unique_ptr<IptcTestDocument> document_;
    std::unique_ptr<IptcDialogPresenter> presenter_;
};

TEST_F(IptcDialog, ImageWithoutRecordOpensOnTodayAndDoneLeavesItAndNoStep) {
    coretest::FakeImage* image = AddImage("a.zyr");
    const std::vector<uint8_t> before = IptcBytes(*image->GetIPTCRecord());
    IptcTestDocument document(ImageCommandDocument::Kind::kPreview, images_);
    // The dialog has to open and close inside the callback, as the command decides after it
    // returns whether the undo step is kept.
    IptcCommand::Run(document, [&] {
        IptcDialogPresenter& dialog = OpenOn(document);
        EXPECT_EQ(view.date, kIptcToday);
        EXPECT_EQ(view.controls[kIptcUrgency].selection, 0);
        // The list position is the urgency itself, with 0 for none, so position 5 holds the text
        // for 5.
        EXPECT_EQ(view.controls[kIptcUrgency].list.at(5), "5 (Normal)");
        EXPECT_EQ(Text(kIptcPosition), "1 of 1");
        EXPECT_EQ(view.caption, "IPTC / Job Tracker Info for Image \"a.zyr\"");
        EXPECT_FALSE(view.IsItemEnabled(kIptcNext));
        EXPECT_FALSE(view.IsItemEnabled(kIptcPrev));
        dialog.OnDone();
        dialog.OnDestroy();
    });
    EXPECT_EQ(IptcBytes(*image->GetIPTCRecord()), before);
    // The run changed nothing, so no undo step may be left for the user to step through.
    EXPECT_EQ(document.GetUndoTextId(), IDS_CANT_UNDO);
    EXPECT_EQ(document.modifiedMarks, 0);
}

TEST_F(IptcDialog, FieldsBecomeDatasetsInTheirOrder) {
    coretest::FakeImage* image = AddImage("a.zyr");
    IptcDialogPresenter& dialog = Open();
    // Both are longer than one dataset holds: of the 80 letters 64 are stored, of the 40 letters
    // 32.
    const std::string longWord(80, 'k'), longCategory(40, 'c');
    Type(kIptcObjectName, "Boats");
    view.SetListSelection(kIptcUrgency, 5);
    Type(kIptcCategory, "SPO");
    Type(kIptcSupplementalCategory, longCategory + "; sailing");
    // Uneven blanks around the semicolons check that items are trimmed: "  harbour " is stored as
    // "harbour".
    Type(kIptcKeywords, "  harbour ;  boats;sunset  ; " + longWord);
    Type(kIptcSpecialInstructions, "none");
    Type(kIptcByline, "Ann");
    Type(kIptcBylineTitle, "Staff");
    Type(kIptcCity, "Brest");
    Type(kIptcProvinceState, "Finistere");
    Type(kIptcCountryName, "France");
    Type(kIptcTransmissionReference, "T1");
    Type(kIptcHeadline, "Regatta");
    Type(kIptcCredit, "Agency");
    Type(kIptcSource, "Own");
    Type(kIptcCaption, "Boats at dusk");
    Type(kIptcCaptionWriter, "Bo");
    Type(kIptcCopyrightNotice, "(c) Ann");
    dialog.OnSave();
    // The order is part of the check: version, date and the two program datasets come first, then
    // the fields, with 116 after 122 and not in numeric order. The date is the one the dialog
    // opened on. The version needs an explicit length of 2, because its first byte is zero and a
    // plain literal would end there.
    const IptcDatasets expected{{0, std::string("\x00\x03", 2)},
                                {55, "20261211"},
                                {65, "Zyn Lumora"},
                                {70, "4.3.0.13"},
                                {5, "Boats"},
                                {10, "5"},
                                {15, "SPO"},
                                {20, std::string(32, 'c')},
                                {20, "sailing"},
                                {25, "harbour"},
                                {25, "boats"},
                                {25, "sunset"},
                                {25, std::string(64, 'k')},
                                {40, "none"},
                                {80, "Ann"},
                                {85, "Staff"},
                                {90, "Brest"},
                                {95, "Finistere"},
                                {101, "France"},
                                {103, "T1"},
                                {105, "Regatta"},
                                {110, "Agency"},
                                {115, "Own"},
                                {120, "Boats at dusk"},
                                {122, "Bo"},
                                {116, "(c) Ann"}};
    EXPECT_EQ(IptcListDatasets(*image->GetIPTCRecord()), expected);

    // Shown again, repeated items are joined by a semicolon and two blanks.
    dialog.ShowRecord(*image->GetIPTCRecord());
    // The text comes from the stored datasets, so the long keyword shows its 64 stored letters,
    // not the 80 typed.
    EXPECT_EQ(Text(kIptcKeywords), "harbour;  boats;  sunset;  " + std::string(64, 'k'));
    EXPECT_EQ(view.GetListSelection(kIptcUrgency), 5);
}

TEST_F(IptcDialog, UrgencyNoneWritesNoDatasetAndAccentedTextIsCutToTheDataset) {
    // Starts with an urgency of 3, so that choosing none has a dataset to remove.
    coretest::FakeImage* image = AddImage("a.zyr", {{10, "3"}, {120, "old"}});
    IptcDialogPresenter& dialog = Open();
    EXPECT_EQ(view.GetListSelection(kIptcUrgency), 3);
    view.SetListSelection(kIptcUrgency, 0);
    // 30 characters, as the field allows, but 50 bytes.
    std::string city;
    // One round adds 3 letters in 1 + 2 + 2 = 5 bytes. Six rounds fill 30 bytes and the next "e"
    // makes 31; the two-byte letter after it would end at 33, past the limit of 32, so the cut
    // falls at 31.
    for (int i = 0; i < 10; ++i)
        city += "e"
                "\xC3\xA5"
                "\xC3\xB8";
    Type(kIptcCity, city);
    dialog.OnSave();
    bool cityWritten = false;
    for (const auto& [number, text] : IptcListDatasets(*image->GetIPTCRecord())) {
        EXPECT_NE(number, 10);
        if (number == 90) {
            cityWritten = true;
            EXPECT_EQ(text, city.substr(0, 31)); // whole letters only: 32 bytes would split one
        }
    }
    // Without this flag the test would also pass if the city had not been written at all, since
    // the loop would then compare nothing.
    EXPECT_TRUE(cityWritten);
}

// A stored date is shown if it has eight characters and names a real day. 2024 is a leap year, so
// its 29 February is shown; seven characters, nine characters and 29 February 2023 all fall back
// to today.
TEST_F(IptcDialog, DateCreatedIsShownOnlyFromEightCharacters) {
    struct Case {
        std::string stored;
        IptcDate shown;
    };
    const Case cases[] = {
        {"20240229", {2024, 2, 29}}, {"2024022", kIptcToday}, {"202402291", kIptcToday}, {"20230229", kIptcToday}};
    for (const Case& c : cases) {
        // Both lists are emptied so that the dialog opens on this case's image and not on the
        // first one again.
        images_.clear();
        refs_.clear();
        AddImage("a.zyr", {{55, c.stored}, {120, "x"}});
        Open();
        EXPECT_EQ(view.date, c.shown) << c.stored;
    }
}

TEST_F(IptcDialog, NextAndPrevWalkTheSelection) {
    for (int i = 1; i <= 5; ++i) AddImage("img" + std::to_string(i) + ".zyr", {{120, "caption " + std::to_string(i)}});
    IptcDialogPresenter& dialog = Open();
    EXPECT_EQ(Text(kIptcPosition), "1 of 5");
    EXPECT_TRUE(view.IsItemEnabled(kIptcNext));
    EXPECT_FALSE(view.IsItemEnabled(kIptcPrev));
    // The index counts from 0, so four steps lead from the first image to the last of five.
    for (int i = 0; i < 4; ++i) dialog.OnNext();
    EXPECT_EQ(Text(kIptcPosition), "5 of 5");
    EXPECT_EQ(Text(kIptcCaption), "caption 5");
    EXPECT_EQ(view.caption, "IPTC / Job Tracker Info for Image \"img5.zyr\"");
    EXPECT_FALSE(view.IsItemEnabled(kIptcNext));
    EXPECT_TRUE(view.IsItemEnabled(kIptcPrev));
    // Next was the default button when it was disabled: Done takes over.
    EXPECT_EQ(view.defaultButton, kIptcDone);
    EXPECT_EQ(view.focus, kIptcDone);
    // Next on the last image does nothing: index 4 is still the fifth image, and there is no wrap
    // to the first.
    dialog.OnNext();
    EXPECT_EQ(dialog.Index(), 4);
    EXPECT_EQ(Text(kIptcPosition), "5 of 5");
    dialog.OnPrev();
    EXPECT_EQ(Text(kIptcPosition), "4 of 5");
    // Going back moves the default from Done to Prev, the button just used.
    EXPECT_EQ(view.defaultButton, kIptcPrev);
    EXPECT_TRUE(view.IsItemEnabled(kIptcNext));
    // Counted from the opening on, since OpenOn starts with a fresh view.
    EXPECT_EQ(view.repaints, 6);
}

// The date control shows today for a record without a date, so simply writing every control back
// would add dataset 55 to images the user only passed by. The test guards against that, first with
// no edit at all and then with one typed caption.
TEST_F(IptcDialog, NextOverAnUntouchedImageLeavesItsRecordByteIdentical) {
    // Edit status (2:07) has no field, and the record has no Date Created.
    coretest::FakeImage* first = AddImage("a.zyr", {{7, "draft"}, {25, "one"}, {25, "two"}, {120, "kept"}});
    coretest::FakeImage* second = AddImage("b.zyr", {{55, "19990101"}, {120, "second"}});
    const std::vector<uint8_t> before = IptcBytes(*first->GetIPTCRecord());
    IptcDialogPresenter& dialog = Open();
    dialog.OnNext();
    EXPECT_EQ(IptcBytes(*first->GetIPTCRecord()), before);
    EXPECT_FALSE(first->IsModified());
    // Prev stores what is shown just as Next does, so the second image is checked for the same
    // restraint.
    dialog.OnPrev();
    EXPECT_FALSE(second->IsModified());

    // A typed change keeps the dataset without a field, and still adds no
    // date the user did not pick.
    Type(kIptcCaption, "changed");
    dialog.OnNext();
    const IptcDatasets after = IptcListDatasets(*first->GetIPTCRecord());
    EXPECT_NE(std::find(after.begin(), after.end(), std::make_pair(7, std::string("draft"))), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), std::make_pair(120, std::string("changed"))), after.end());
    for (const auto& dataset : after) EXPECT_NE(dataset.first, 55);
    // Next has moved on, so the caption now belongs to the second image and not to the edited one.
    EXPECT_EQ(Text(kIptcCaption), "second");
}

TEST_F(IptcDialog, ApplyToAllWritesEveryImageAndStaysPut) {
    // The dates differ from image to image, so the records are not alike before the fields are
    // applied.
    for (int i = 1; i <= 5; ++i) AddImage("img" + std::to_string(i) + ".zyr", {{55, "2020010" + std::to_string(i)}});
    IptcDialogPresenter& dialog = Open();
    dialog.OnNext();
    dialog.OnNext();
    Type(kIptcCaption, "same for all");
    Type(kIptcKeywords, "a; b");
    dialog.OnApplyToAll();
    // The index counts from 0 and the text from 1, so index 2 is "3 of 5": applying to all images
    // leaves the user where he was.
    EXPECT_EQ(dialog.Index(), 2);
    EXPECT_EQ(Text(kIptcPosition), "3 of 5");
    for (coretest::FakeImage* image : images_) {
        const IptcDatasets datasets = IptcListDatasets(*image->GetIPTCRecord());
        EXPECT_NE(std::find(datasets.begin(), datasets.end(), std::make_pair(120, std::string("same for all"))),
                  datasets.end());
        // "a; b" makes two keyword datasets. A count of 2 also shows that no image, the current
        // one included, got them twice.
        EXPECT_EQ(std::count_if(datasets.begin(), datasets.end(), [](auto& d) { return d.first == 25; }), 2);
    }
    // The fields were just written, so they no longer count as an unsaved change.
    EXPECT_FALSE(dialog.IsModified());
}

TEST_F(IptcDialog, GetLastShowsTheRecordOfAnEarlierRun) {
    AddImage("a.zyr");
    coretest::FakeImage* other = AddImage("b.zyr", {{120, "own"}});
    IptcDialogPresenter& first = Open();
    Type(kIptcCaption, "Harbour");
    Type(kIptcKeywords, "x;y");
    first.OnSave();
    first.OnDestroy();
    const std::string size = store.values[{"IPTC", "Record 2 Size"}];
    const std::string hex = store.values[{"IPTC", "Record 2"}];
    // The stored size is that of the whole buffer, far more than these few short datasets need. In
    // hex a byte takes two digits, hence 4096 * 2 = 8192.
    EXPECT_EQ(size, "4096");
    EXPECT_EQ(hex.size(), 8192u);
    // Reads as marker 1C, record 02, dataset 00, length 0002, value 0003: the version dataset
    // leads the stored record.
    EXPECT_EQ(hex.substr(0, 14), "1C020000020003");

    // The next run: a new dialog on the other image.
    images_.erase(images_.begin());
    // This replaces the presenter that "first" refers to, so "first" may not be used from here on.
    IptcDialogPresenter& second = Open();
    EXPECT_EQ(Text(kIptcCaption), "own");
    // Get Last fills the controls; the image receives the record with OnDone below.
    second.OnGetLast();
    EXPECT_EQ(second.GetState(), IptcDialogPresenter::kGotLast);
    EXPECT_EQ(Text(kIptcCaption), "Harbour");
    EXPECT_EQ(Text(kIptcKeywords), "x;  y");
    second.OnDone();
    const IptcDatasets datasets = IptcListDatasets(*other->GetIPTCRecord());
    EXPECT_NE(std::find(datasets.begin(), datasets.end(), std::make_pair(120, std::string("Harbour"))), datasets.end());
}

TEST_F(IptcDialog, BadStoredRecordIsIgnored) {
    AddImage("a.zyr", {{120, "own"}});
    store.values[{"IPTC", "Record 2 Size"}] = "4096";
    // The size looks right, but the text is far too short for it and ZZ is not hex, so the record
    // cannot be decoded.
    store.values[{"IPTC", "Record 2"}] = "1C02ZZ";
    IptcDialogPresenter& dialog = Open();
    dialog.OnGetLast();
    // Get Last still replaces the fields: a record that cannot be decoded shows as an empty one,
    // so the image's own caption is gone from the control.
    EXPECT_EQ(Text(kIptcCaption), "");
    EXPECT_TRUE(dialog.LastApplied().GetLength() == 0 || dialog.LastApplied().IsEmpty());
}

// The record files on a share that may stop answering: the Save As
// dialog's start weighed, the file written and read back off the window's
// thread (the share refuses and tells every call of the test's main
// thread, the window's here).
TEST_F(IptcDialog, RecordFilesOnAShareAskNothingOfItOnTheWindowsThread) {
    lumora::test::HeldShare share;
    // Mount gives back the reason when it cannot set the share up; the test is then skipped, not
    // failed.
    if (const std::string why = share.Mount(true); !why.empty()) GTEST_SKIP() << why;
    AddImage("a.zyr");
    IptcDialogPresenter& dialog = Open();
    presenter_->SetDocumentPath(share.Shared());
    Type(kIptcCaption, "On the share");
    view.savePath = share.Shared("job.ipt");
    {
        // The door covers just the dialog's three actions, and its scope ends before the results
        // are checked.
        const apptest::WindowThreadDoor door;
        dialog.OnSaveAs();
        // Emptying the fields makes sure the caption checked at the end can have come from the
        // file alone.
        dialog.OnClear();
        view.openPath = view.savePath;
        dialog.OnLoad();
    }
    EXPECT_EQ(share.MainThreadCalls(), "");
    EXPECT_EQ(view.askedFolder, share.Shared());
    // Looked up by its backing path, not by its path on the share.
    EXPECT_TRUE(std::filesystem::exists(share.Backing("job.ipt")));
    // Only the question whether the cleared fields may go.
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(Text(kIptcCaption), "On the share");
}

TEST_F(IptcDialog, RecordFileRoundTrip) {
    AddImage("a.zyr");
    IptcDialogPresenter& dialog = Open();
    Type(kIptcCaption, "Round trip");
    Type(kIptcKeywords, "one;  two");
    Type(kIptcCity, "Oslo");
    view.SetListSelection(kIptcUrgency, 8);
    // A date other than today, so a load that fell back to today would be noticed.
    view.date = IptcDate{2001, 2, 3};
    view.savePath = TempPath("trip.ipt");
    dialog.OnSaveAs();
    EXPECT_EQ(view.askedName, "Untitled");
    EXPECT_EQ(view.askedFolder, "/");
    EXPECT_EQ(view.askedFilter, "IPTC Record 2 (*.ipt)|*.ipt|All files (*.*)|*.*||");
    std::ifstream in(view.savePath, std::ios::binary);
    // The parentheses around the first iterator keep the line from being read as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Two datasets, each with marker 1C, record 02, its number, a two-byte length with the high
    // byte first, and the value: the version, 2 bytes holding 3, and then dataset 55, 8 bytes
    // holding 20010203.
    const std::vector<uint8_t> head{0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x03, 0x1C, 0x02, 55,
                                    0x00, 0x08, '2',  '0',  '0',  '1',  '0',  '2',  '0',  '3'};
    // Has to stop the test on failure, as the next line takes that many bytes from the start of
    // the vector.
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(head.size())), head);
    EXPECT_EQ(bytes.back(), 'p'); // the caption ends the datasets, and no padding follows

    // The texts are taken from the whole field table, so fields left empty are checked after the
    // load as well as the typed ones.
    std::map<int, std::string> saved;
    for (const auto& field : IptcDialogPresenter::Fields()) saved[field.control] = Text(field.control);
    dialog.OnClear();
    EXPECT_EQ(Text(kIptcCaption), "");
    view.openPath = view.savePath;
    dialog.OnLoad();
    EXPECT_EQ(boxes.shown.size(), 1u); // the cleared fields were a change
    for (const auto& field : IptcDialogPresenter::Fields()) EXPECT_EQ(Text(field.control), saved[field.control]);
    EXPECT_EQ(Text(kIptcKeywords), "one;  two");
    EXPECT_EQ(view.GetListSelection(kIptcUrgency), 8);
    EXPECT_EQ(view.date, (IptcDate{2001, 2, 3}));
}

// A record file the disk refuses: the message says why, an old file of the
// name keeps its record and nothing else is left beside it.
TEST_F(IptcDialog, ARecordFileTheDiskRefusesSaysWhyAndKeepsTheOldFile) {
    if (!lumora::test::CanMountScratch()) GTEST_SKIP() << "no mount namespaces here";
    lumora::test::TempFolder disk;
    const std::string old(40, 'o');
    using lumora::test::Scratch;
    const struct {
        Scratch kind;
        const char* cause;
    } cases[] = {{Scratch::Full, "The disk is full"}, {Scratch::ReadOnly, "The disk or folder is read-only"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        disk.write("job.ipt", old);
        // The body collects its findings in a string instead of using EXPECT; the check on it
        // stands outside, where an empty string means nothing went wrong.
        const std::string told = lumora::test::InScratch(disk.path().string(), c.kind, [&] {
            if (c.kind == Scratch::Full) {
                // The old file has to be in place before the disk is filled, since afterwards
                // there is no room to write it.
                disk.write("job.ipt", old);
                if (!lumora::test::FillUp(disk.path().string())) return std::string("the disk did not fill");
            }
            AddImage("a.zyr");
            IptcDialogPresenter& dialog = Open();
            // More than the page the old file holds: a write that cut the
            // old file first would lose it.
            std::string keywords, categories;
            // The items stay under the lengths at which they would be cut, 60 of 64 letters here
            // and 30 of 32 below. With the caption and the two long fields the typed text comes to
            // 960 + 960 + 2000 + 256 + 256 = 4432 bytes.
            for (int i = 0; i < 16; ++i) keywords += std::string(60, char('a' + i)) + ";";
            for (int i = 0; i < 32; ++i) categories += std::string(30, char('a' + i % 26)) + ";";
            Type(kIptcCaption, std::string(2000, 'c'));
            Type(kIptcKeywords, keywords);
            Type(kIptcSupplementalCategory, categories);
            Type(kIptcHeadline, std::string(256, 'h'));
            Type(kIptcSpecialInstructions, std::string(256, 's'));
            view.savePath = disk.file("job.ipt");
            dialog.OnSaveAs();
            const std::string expected =
                "Unable to write IPTC record 2 data file \"" + view.savePath + "\".\n" + c.cause + ".";
            std::string wrong;
            // Compares the whole list, so a second message would count as wrong just like a
            // missing one.
            if (boxes.shown != std::vector<std::string>{expected})
                wrong += "told: " + (boxes.shown.empty() ? std::string("nothing") : boxes.shown[0]) + "; ";
            std::ifstream in(view.savePath, std::ios::binary);
            if (std::string(std::istreambuf_iterator<char>(in), {}) != old) wrong += "the old file changed; ";
            std::vector<std::string> names = disk.List();
            // The filler takes up the disk's space and is no leftover of the save, so it is
            // dropped before the folder's names are compared.
            names.erase(std::remove(names.begin(), names.end(), ".filler"), names.end());
            if (names != std::vector<std::string>{"job.ipt"}) wrong += "something was left beside it; ";
            return wrong;
        });
        EXPECT_EQ(told, "");
    }
}

TEST_F(IptcDialog, UnreadableRecordFilesAreRefusedAndKeepTheFields) {
    AddImage("a.zyr", {{120, "typed before"}});
    IptcDialogPresenter& dialog = Open();
    struct Case {
        std::string name;
        std::string bytes;
    };
    // The first file starts with a proper version dataset but runs to 70000 bytes. The second is a
    // well-formed caption, dataset 0x78 = 120 with length 2 and "hi", but has no version dataset.
    // The third does not begin with the marker byte. Explicit lengths are needed because the bytes
    // contain zeros, where a plain literal would end.
    const Case cases[] = {
        {"big.ipt", std::string("\x1C\x02\x00\x00\x02\x00\x03", 7) + std::string(70000 - 7, '\0')},
        {"noversion.ipt", std::string("\x1C\x02\x78\x00\x02hi", 7)},
        {"garbage.ipt", "not a record"},
    };
    for (const Case& c : cases) {
        boxes.shown.clear();
        view.openPath = TempPath(c.name);
        // The stream is a temporary, so it is closed at the end of this statement and the file is
        // complete before OnLoad reads it.
        std::ofstream(view.openPath, std::ios::binary) << c.bytes;
        dialog.OnLoad();
        // Nothing was typed, so the error is the one message, with no question about unsaved
        // changes before it.
        ASSERT_EQ(boxes.shown.size(), 1u) << c.name;
        EXPECT_EQ(boxes.shown[0], "Unable to read and parse IPTC record 2 data file \"" + view.openPath + "\".");
        EXPECT_EQ(Text(kIptcCaption), "typed before");
    }
    boxes.shown.clear();
    view.savePath = TempPath("missing-folder/x.ipt");
    dialog.OnSaveAs();
    ASSERT_EQ(boxes.shown.size(), 1u);
    // Unlike a full or read-only disk, a missing folder adds no line about the cause.
    EXPECT_EQ(boxes.shown[0], "Unable to write IPTC record 2 data file \"" + view.savePath + "\".");
}

TEST_F(IptcDialog, LoadAfterAChangeAsksFirst) {
    AddImage("a.zyr");
    IptcDialogPresenter& dialog = Open();
    view.openPath = TempPath("never-read.ipt");
    dialog.OnLoad();
    EXPECT_EQ(boxes.shown.size(), 1u); // the missing file, no question
    boxes.shown.clear();
    Type(kIptcCaption, "typed");
    dialog.OnLoad();
    // The question comes first and the load then goes ahead, so the missing file brings the second
    // message.
    ASSERT_EQ(boxes.shown.size(), 2u);
    // rfind from position 0 can match at the very start and nowhere else, so this tests how the
    // message begins.
    EXPECT_EQ(boxes.shown[0].rfind("Changes to the dialog contents have not been saved", 0), 0u);
    // The failed load does not count as a load: the typed text is still an unsaved change.
    EXPECT_EQ(dialog.GetState(), IptcDialogPresenter::kChangedAfterLoad);
}

TEST_F(IptcDialog, OneUndoStepForTheWholeRun) {
    coretest::FakeImage* a = AddImage("a.zyr", {{120, "a before"}});
    coretest::FakeImage* b = AddImage("b.zyr");
    // Both records are copied before the run, the second from an image without datasets, so undo
    // is also checked for giving back a record that had nothing in it.
    const std::vector<uint8_t> beforeA = IptcBytes(*a->GetIPTCRecord());
    const std::vector<uint8_t> beforeB = IptcBytes(*b->GetIPTCRecord());
    IptcTestDocument document(ImageCommandDocument::Kind::kSheet, images_);
    IptcCommand::Run(document, [&] {
        EXPECT_EQ(document.locks, 1);
        IptcDialogPresenter& dialog = OpenOn(document);
        Type(kIptcCaption, "first");
        Type(kIptcKeywords, "k1;k2;k3");
        dialog.OnNext();
        Type(kIptcCaption, "second");
        dialog.OnDone();
        dialog.OnDestroy();
    });
    EXPECT_EQ(document.locks, 0);
    // Two images changed, yet the document is marked once for the whole run.
    EXPECT_EQ(document.modifiedMarks, 1);
    EXPECT_EQ(document.GetUndoTextId(), IDS_UNDO_IPTC);
    // One Undo has to bring back both images, and the undo text afterwards shows that no further
    // step lies beneath it.
    document.Undo();
    EXPECT_EQ(IptcBytes(*a->GetIPTCRecord()), beforeA);
    EXPECT_EQ(IptcBytes(*b->GetIPTCRecord()), beforeB);
    EXPECT_EQ(document.GetUndoTextId(), IDS_CANT_UNDO);

    // Escape applies nothing and leaves no step.
    a->SetModified(false);
    b->SetModified(false);
    // A fresh document has a history of its own, so the step undone above cannot influence what is
    // checked here.
    IptcTestDocument again(ImageCommandDocument::Kind::kSheet, images_);
    IptcCommand::Run(again, [&] {
        OpenOn(again);
        Type(kIptcCaption, "typed, then Escape");
        // Closing without OnDone is how Escape is played here: the typed caption is dropped, since
        // nothing has written it to the image.
        presenter_->OnDestroy();
    });
    EXPECT_EQ(IptcBytes(*a->GetIPTCRecord()), beforeA);
    EXPECT_EQ(again.GetUndoTextId(), IDS_CANT_UNDO);
    EXPECT_EQ(again.modifiedMarks, 0);
}

} // namespace
