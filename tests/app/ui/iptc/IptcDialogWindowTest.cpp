// The IPTC / Job Tracker dialog as a window, opened by its command on a
// document: typed fields reach the images through Next and Done in one undo
// step, Escape leaves images, undo stack and settings file as they were, and
// the record applied last is written to the settings file. A thumbnail that
// fails to render is told once its paint is over.
#include "CDocumentBase.h"
#include "CIPTCDlg.h"
#include "CapabilityImage.h"
#include "GuiTest.h"
#include "HookedMessageBoxes.h"
#include "ImageRendering.h"
#include "IptcCommand.h"
#include "NbErrorCodes.h"
#include "QuietUndoHost.h"
#include "StringIds.h"
#include "ToolkitCallback.h"
#include "WxCommandId.h"
#include "YlmErrp.h"

#include <gtest/gtest.h>
#include <wx/datectrl.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A contact sheet's selection of test images, or a preview of one, with a
// real undo history.
class IptcSheetDocument : public CDocumentBase {
public:
    // Bases are built before members, so quiet is not yet constructed when its address is passed:
    // the base constructor may keep the pointer but must not call through it.
    IptcSheetDocument() : CDocumentBase(&quiet) {}
    // The pointers are not owned. Whatever a test puts into selected has to outlive the command
    // that reads it.
    std::vector<NimbalCore::ImageRendering*> GetSelectedRenderings() override { return selected; }
    Kind CommandKind() override { return kind; }
    Kind kind = Kind::kSheet;
    bool ApplyProcessParams(const NimbalCore::ImageProcessParam&, NimbalCore::ImageRendering*) override {
        return false;
    }
    apptest::QuietUndoHost quiet;
    std::vector<NimbalCore::ImageRendering*> selected;
};

// Copies the record's bytes out, so that a snapshot taken before a command can be compared with
// the record after it.
std::vector<uint8_t> IptcWindowBytes(NimbalCore::Image& image) {
    const uint8_t* start = nullptr;
    uint32_t size = 0;
    image.GetIPTCRecord()->GetBuffer(&start, &size);
    return std::vector<uint8_t>(start, start + size);
}

// True if one of the datasets with this number holds exactly this text. A number may occur several
// times, so a dataset with other text is passed over and the walk goes on: looking for "sea" among
// the keywords boats, sea, dusk passes "boats" first. The length counts too, so "sea " with its
// blank would not match.
bool IptcWindowHolds(NimbalCore::Image& image, uint8_t dataset, const std::string& text) {
    NimbalCore::IPTCNAARecord2 record(*image.GetIPTCRecord());
    int wanted = 0;
    // The walk reports an index, not the dataset's number, so the number is translated once before
    // the loop.
    NimbalCore::IPTCNAARecord2::FindDatasetIndex(dataset, &wanted);
    int index = 0;
    const uint8_t* data = nullptr;
    uint16_t length = 0;
    for (bool more = record.GetFirstDataset(&index, &data, &length); more;
         more = record.GetNextDataset(&index, &data, &length))
        if (index == wanted && std::string(reinterpret_cast<const char*>(data), length) == text) return true;
    return false;
}

// Holds two test images selected as on a sheet, with temporary settings and an owner window. A
// test for a preview changes the document's kind and selection before it runs the command.
class IptcWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first, so that the command reads and writes the temporary settings rather than the
        // user's.
        settings_.Install();
        owner_ = new wxFrame(nullptr, wxID_ANY, "Owner", wxPoint(20, 20), wxSize(400, 300));
        owner_->Show();
        wxTheApp->SetTopWindow(owner_);
        gui::OnScreen(owner_);
        for (int i = 0; i < 2; ++i) {
            // The fixture deletes no image itself: each is handed to an ImageRef for its
            // rendering, and images_ keeps bare pointers for looking at the records afterwards.
            images_.push_back(new CapabilityImage);
            renderings_.push_back(std::make_unique<NimbalCore::ImageRendering>(NimbalCore::ImageRef(images_.back()),
                                                                               NimbalCore::ImageProcessParam()));
            document_.selected.push_back(renderings_.back().get());
        }
    }
    void TearDown() override {
        // The application lets go of the frame before it is destroyed. A frame's Destroy is
        // carried out later from the event loop, which Settle gives time to run.
        wxTheApp->SetTopWindow(nullptr);
        owner_->Destroy();
        gui::Settle(20);
    }
    // Asks for the command's state first, as a menu would, then sends the command. The dialog is
    // modal, so this returns after it has ended; a test therefore sets up its ModalScenario before
    // the call.
    void RunCommand() {
        wxUpdateUIEvent update(ToWxId(IptcCommand::kCommand));
        document_.ProcessEvent(update);
        EXPECT_TRUE(update.GetEnabled());
        wxCommandEvent command(wxEVT_MENU, ToWxId(IptcCommand::kCommand));
        document_.ProcessEvent(command);
    }
    // The keys go to the window with the focus, and selecting everything first makes them replace
    // the old text instead of adding to it.
    static void Retype(wxDialog* d, int id, const char* text) {
        auto* edit = static_cast<wxTextCtrl*>(d->FindWindow(id));
        gui::Focus(edit);
        edit->SelectAll();
        gui::TypeHere(text);
    }
    // Suits labels such as the position text. An edit field's content is not its label and is read
    // through GetValue.
    static std::string Text(wxDialog* d, int id) { return d->FindWindow(id)->GetLabel().utf8_string(); }
    // Gives the dialog up to three seconds to end by the click or key under test, then ends it by
    // force, so that a dialog that stays open fails the test's checks instead of hanging the run.
    static void Ended(wxDialog* d) {
        if (d->IsModal()) gui::WaitFor([d] { return !d->IsModal(); }, 3000);
        if (d->IsModal()) d->EndModal(99);
    }

    // Declared first and so destroyed last, after the renderings and the document.
    gui::TempSettings settings_;
    wxFrame* owner_ = nullptr;
    IptcSheetDocument document_;
    std::vector<CapabilityImage*> images_;
    std::vector<std::unique_ptr<NimbalCore::ImageRendering>> renderings_;
};

TEST_F(IptcWindow, TypedFieldsReachBothImagesByNextAndDoneInOneStep) {
    std::string title, positionFirst, positionSecond, captionShownOnSecond;
    bool dated = false;
    // Runs inside RunCommand while the dialog is up. What it reads is kept in the locals above and
    // checked once the dialog is gone.
    gui::ModalScenario scenario([&](wxDialog* d) {
        title = d->GetTitle().utf8_string();
        positionFirst = Text(d, kIptcPosition);
        dated =
            static_cast<wxDatePickerCtrl*>(d->FindWindow(kIptcDateCreated))->GetValue().IsSameDate(wxDateTime::Today());
        Retype(d, kIptcCaption, "Harbour at dusk");
        // The uneven blanks are intended: the text has to be split at the semicolons and trimmed,
        // giving three keyword datasets: boats, sea and dusk.
        Retype(d, kIptcKeywords, "boats; sea ;dusk");
        gui::Click(d->FindWindow(kIptcNext));
        positionSecond = Text(d, kIptcPosition);
        // Expected empty: Next has to load the second image's own record, not carry the first
        // one's caption along.
        captionShownOnSecond = static_cast<wxTextCtrl*>(d->FindWindow(kIptcCaption))->GetValue().utf8_string();
        // No Next follows, so Done itself has to take over the fields of the image on show.
        Retype(d, kIptcCaption, "Second");
        gui::Click(d->FindWindow(wxID_OK));
        Ended(d);
    });
    RunCommand();
    EXPECT_EQ(title, "IPTC / Job Tracker Info for Image \"a.zyr\"");
    EXPECT_EQ(positionFirst, "1 of 2");
    EXPECT_EQ(positionSecond, "2 of 2");
    EXPECT_TRUE(dated);
    EXPECT_EQ(captionShownOnSecond, "");
    EXPECT_TRUE(IptcWindowHolds(*images_[0], 120, "Harbour at dusk"));
    for (const char* word : {"boats", "sea", "dusk"}) EXPECT_TRUE(IptcWindowHolds(*images_[0], 25, word)) << word;
    EXPECT_TRUE(IptcWindowHolds(*images_[1], 120, "Second"));
    EXPECT_EQ(document_.GetUndoTextId(), IDS_UNDO_IPTC);
    EXPECT_TRUE(document_.IsModified());
    const std::string stored = settings_.Read();
    EXPECT_NE(stored.find("[IPTC]"), std::string::npos);
    EXPECT_NE(stored.find("Record 2 Size=4096"), std::string::npos);

    // One Undo must clear both captions, and nothing may be left to undo after it. Two separate
    // steps would fail the last check.
    document_.Undo();
    EXPECT_FALSE(IptcWindowHolds(*images_[0], 120, "Harbour at dusk"));
    EXPECT_FALSE(IptcWindowHolds(*images_[1], 120, "Second"));
    EXPECT_EQ(document_.GetUndoTextId(), IDS_CANT_UNDO);
}

TEST_F(IptcWindow, EscapeLeavesImagesUndoStackAndSettingsFileAsTheyWere) {
    // A record applied earlier is in the settings file; Escape writes it back
    // unchanged.
    gui::ModalScenario first([&](wxDialog* d) {
        Retype(d, kIptcCaption, "Earlier");
        gui::Click(d->FindWindow(kIptcSave));
        d->EndModal(wxID_CANCEL);
    });
    RunCommand();
    // Undone before the snapshots are taken, so that the redo text is compared too and a step
    // added or dropped by Escape would show.
    document_.Undo();
    const std::vector<uint8_t> before0 = IptcWindowBytes(*images_[0]), before1 = IptcWindowBytes(*images_[1]);
    const std::string settingsBefore = settings_.Read();
    const int undoBefore = document_.GetUndoTextId(), redoBefore = document_.GetRedoTextId();

    gui::ModalScenario scenario([&](wxDialog* d) {
        Retype(d, kIptcCaption, "typed then dropped");
        // Sent while the caption field has the focus, so the key has to reach the dialog from
        // inside an edit field.
        gui::KeyHere(WXK_ESCAPE);
        Ended(d);
    });
    RunCommand();
    EXPECT_EQ(IptcWindowBytes(*images_[0]), before0);
    EXPECT_EQ(IptcWindowBytes(*images_[1]), before1);
    EXPECT_EQ(document_.GetUndoTextId(), undoBefore);
    EXPECT_EQ(document_.GetRedoTextId(), redoBefore);
    EXPECT_EQ(settings_.Read(), settingsBefore);
}

TEST_F(IptcWindow, PreviewShowsItsOneImageAndCountsAsChangedOnlyWhenItsRecordChanged) {
    document_.kind = ImageCommandDocument::Kind::kPreview;
    // Shortens the list of pointers to the first image. Both renderings stay alive in renderings_.
    document_.selected.resize(1);
    std::string position;
    // Starts with the failing value, so a dialog that never opened cannot pass as one with its
    // step buttons disabled.
    bool stepping = true;
    gui::ModalScenario untouched([&](wxDialog* d) {
        position = Text(d, kIptcPosition);
        stepping = d->FindWindow(kIptcNext)->IsEnabled() || d->FindWindow(kIptcPrev)->IsEnabled();
        gui::Click(d->FindWindow(wxID_OK));
        Ended(d);
    });
    RunCommand();
    EXPECT_EQ(position, "1 of 1");
    EXPECT_FALSE(stepping);
    // Done with nothing typed must neither mark the document as changed nor leave an undo step.
    EXPECT_FALSE(document_.IsModified());
    EXPECT_EQ(document_.GetUndoTextId(), IDS_CANT_UNDO);

    gui::ModalScenario typed([&](wxDialog* d) {
        Retype(d, kIptcCity, "Bergen");
        gui::Click(d->FindWindow(wxID_OK));
        Ended(d);
    });
    RunCommand();
    EXPECT_TRUE(IptcWindowHolds(*images_[0], 90, "Bergen"));
    EXPECT_TRUE(document_.IsModified());
    EXPECT_EQ(document_.GetUndoTextId(), IDS_UNDO_IPTC);
}

// An image whose file broke on disk: its thumbnail does not render.
class BrokenThumbnailImage : public CapabilityImage {
public:
    void RenderThumbnail(const NimbalCore::ImageProcessParam&, NimbalCore::PixelArray&) override {
        YLM_THROW("a thumbnail of a broken file", NimbalCore::NbErrRenderFailed);
    }
};

TEST_F(IptcWindow, AThumbnailThatFailsToRenderIsToldAfterItsPaint) {
    document_.kind = ImageCommandDocument::Kind::kPreview;
    const NimbalCore::ImageRef broken(new BrokenThumbnailImage);
    NimbalCore::ImageRendering rendering(broken, NimbalCore::ImageProcessParam());
    // Points at a local of this test, so the selection must not be used once the test has
    // returned.
    document_.selected = {&rendering};
    HookedMessageBoxes boxes;
    // Null is the value hoped for, so the start value is a text: if no box appears, the check
    // fails.
    const char* shownInside = "no box";
    boxes.whileShown = [&] { shownInside = ToolkitCallback::Current(); };
    gui::ModalScenario told([&](wxDialog* d) {
        gui::WaitFor([&] { return !boxes.shown.empty(); }, 3000);
        d->EndModal(wxID_CANCEL);
    });
    RunCommand();
    // Compares the whole list, so a message repeated by a further paint fails as well.
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Unable to render image."});
    EXPECT_EQ(shownInside, nullptr) << "told inside " << shownInside;
}

// An image that tells where its thumbnail was asked for.
class WatchedThumbnailImage : public CapabilityImage {
public:
    void RenderThumbnail(const NimbalCore::ImageProcessParam& params, NimbalCore::PixelArray& pixels) override {
        // Stored before asked is set: the test waits for asked and may then rely on this value.
        askedInside = ToolkitCallback::Current();
        asked = true;
        CapabilityImage::RenderThumbnail(params, pixels);
    }
    std::atomic<bool> asked{false};
    // Null is both the start value and the passing one, which is why the test checks asked as
    // well.
    std::atomic<const char*> askedInside{nullptr};
};

// The thumbnail reads the picture's file, which may lie on a share that
// stopped answering: it is rendered after the paint that wants it, where
// the window's wait for the file keeps the window answering, and painted
// once it is there.
TEST_F(IptcWindow, TheThumbnailRendersOutsideThePaint) {
    document_.kind = ImageCommandDocument::Kind::kPreview;
    auto* watched = new WatchedThumbnailImage;
    const NimbalCore::ImageRef image(watched);
    NimbalCore::ImageRendering rendering(image, NimbalCore::ImageProcessParam());
    document_.selected = {&rendering};
    gui::ModalScenario shown([&](wxDialog* d) {
        gui::WaitFor([&] { return watched->asked.load(); }, 3000);
        d->EndModal(wxID_CANCEL);
    });
    RunCommand();
    EXPECT_TRUE(watched->asked) << "no thumbnail";
    EXPECT_EQ(watched->askedInside.load(), nullptr) << "the thumbnail rendered inside " << watched->askedInside.load();
}

// A thumbnail whose file holds (a share that stopped answering) until the
// test lets it go; then, or after a bound, it renders.
class HeldThumbnailImage : public CapabilityImage {
public:
    void RenderThumbnail(const NimbalCore::ImageProcessParam& params, NimbalCore::PixelArray& pixels) override {
        asked = true;
        // The release comes from the dialog's scenario. Were the render to block the window's
        // thread, that release could not come, and the bound of five seconds ends the hold so that
        // the test fails instead of hanging.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!released && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        CapabilityImage::RenderThumbnail(params, pixels);
        rendered = true;
    }
    // Atomic because the render may run on another thread than the scenario that reads and sets
    // them.
    std::atomic<bool> asked{false}, released{false}, rendered{false};
};

// While the thumbnail's file holds, the dialog answers: the window's
// thread is free to take a look while the render still waits, and the
// dialog closes at once.
TEST_F(IptcWindow, AThumbnailWhoseFileHoldsKeepsTheDialogAnswering) {
    document_.kind = ImageCommandDocument::Kind::kPreview;
    auto* held = new HeldThumbnailImage;
    const NimbalCore::ImageRef image(held);
    NimbalCore::ImageRendering rendering(image, NimbalCore::ImageProcessParam());
    document_.selected = {&rendering};
    bool renderedBeforeTheLook = true;
    gui::ModalScenario shown([&](wxDialog* d) {
        gui::WaitFor([&] { return held->asked.load(); }, 3000);
        // Must be read before the release, or the render could finish in between. Had the window's
        // thread done the rendering, this would already be true here.
        renderedBeforeTheLook = held->rendered;
        // Let go before the dialog ends, so that the render does not sit out the rest of its five
        // seconds.
        held->released = true;
        d->EndModal(wxID_CANCEL);
    });
    RunCommand();
    EXPECT_TRUE(held->asked) << "no thumbnail";
    EXPECT_FALSE(renderedBeforeTheLook) << "the window's thread waited for the thumbnail's file";
}

} // namespace
