/*
 * Connects the Edit and Image menu commands to the document's images. The constructor binds a
 * handler and mostly an enabling rule to each command; the handlers pass the document to a command
 * class, which reads the selection that the derived document supplies. Undo steps go through one
 * history object, and copied settings, an edited annotation and the current tool come from the
 * main frame's state. Commands that alter images are followed by ImagesChanged or run inside
 * ChangeImages, so that the windows show the result.
 */
#include "CDocumentBase.h"

#include "BarSliderCommand.h"
#include "CImageSettings.h"
#include "CLumoraApp.h"
#include "CMainFrame.h"
#include "CPasteSpecialDlg.h"
#include "CopySettingsCommand.h"
#include "LookMenu.h"
#include "LumoraDocManager.h"
#include "CProgressDlg.h"
#include "DialogActiveScope.h"
#include "DescriptionCommand.h"
#include "CRenameDlg.h"
#include "CIPTCDlg.h"
#include "IptcCommand.h"
#include "Image.h"
#include "ImageCommandRules.h"
#include "ImageMenuCommands.h"
#include "ImageRendering.h"
#include "LocalizedText.h"
#include "RecentFileList.h"
#include "PasteSettingsCommand.h"
#include "PasteSpecialCommand.h"
#include "RenameCommand.h"
#include "StringIds.h"
#include "WxAdjustmentDialogs.h"
#include "WxCommandId.h"
#include "YlmErrp.h"
#include "MenuCommandIds.h"

#include <wx/app.h>
#include <wx/aui/tabmdi.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <optional>

namespace {

// These are the program's own command numbers. They go through ToWxId before they are bound, and
// an id taken from an event goes back through FromWxId before it is compared or passed on.
enum DocumentCommand : int {
    kCommandAnnotation = 1047,
    kCommandCopy = ID_EDIT_COPY,
    kCommandCopySettings = kCmdCopySettings,
    kCommandPasteSettings = kCmdPasteSettings,
    kCommandRename = kCmdRename,
    kCommandPasteSpecial = kCmdPasteSpecial,
    kCommandUndo = ID_EDIT_UNDO,
    kCommandRedo = ID_EDIT_REDO,
};

} // namespace

// The program host gets a callback instead of a window because the document has no view yet at
// this point. programHost_ must stay declared before history_ in the class, since members are
// built in that order and history_ may be given a reference to it.
CDocumentBase::CDocumentBase(UndoHost* host)
    : programHost_([this] { return DialogParent(); }), history_(*this, host ? *host : programHost_) {
    // The Image menu's adjustment commands open their dialogs over windows.
    WxAdjustmentDialogs::Install();
    // Undo and Redo: the item reads the step's text, and is disabled while
    // it reads the "Can't" text of an empty stack.
    const auto bindStepItem = [this](int command, void (CDocumentBase::*run)(), int (CDocumentBase::*textId)(),
                                     int emptyText) {
        // A call through a pointer to a virtual member still dispatches virtually, so a derived
        // document's own Undo or Redo is the one that runs.
        Bind(
            wxEVT_MENU, [this, run](wxCommandEvent&) { (this->*run)(); }, ToWxId(command));
        Bind(
            wxEVT_UPDATE_UI,
            [this, textId, emptyText](wxUpdateUIEvent& event) {
                const int text = (this->*textId)();
                event.SetText(wxString::FromUTF8(LoadTranslatedString(text)));
                event.Enable(text != emptyText);
            },
            ToWxId(command));
    };
    bindStepItem(kCommandUndo, &CDocumentBase::Undo, &CDocumentBase::GetUndoTextId, IDS_CANT_UNDO);
    bindStepItem(kCommandRedo, &CDocumentBase::Redo, &CDocumentBase::GetRedoTextId, IDS_CANT_REDO);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnPasteSpecial(); }, ToWxId(kCommandPasteSpecial));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            CMainFrame* frame = MainFrame();
            // Paste Special needs both copied settings and a selection; the handler itself tests
            // just the former again.
            event.Enable(frame && frame->State().settingsCopied && !GetSelectedRenderings().empty());
        },
        ToWxId(kCommandPasteSpecial));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnRename(); }, ToWxId(kCommandRename));
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(!GetSelectedRenderings().empty()); },
        ToWxId(kCommandRename));
    // The Image Info bar hands over an edited annotation in the main
    // frame's state: one step on the focused image.
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            CMainFrame* frame = MainFrame();
            if (!frame) return;
            // The text is read from the frame's state, not from the event, so the bar has to store
            // it there before it sends the command.
            DescriptionCommand::Run(*this, frame->State().annotation);
            ImagesChanged();
        },
        ToWxId(kCommandAnnotation));
    // The Image Controls bar's sliders, at the end of a change.
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent& event) {
            CMainFrame* frame = MainFrame();
            CImageSettings* bar = frame ? frame->GetImageSettings() : nullptr;
            if (!bar) return;
            const int id = FromWxId(event.GetId());
            // One handler serves the whole id range from the exposure slider to the white point
            // slider. The id picks which slider is read, and anything other than exposure takes
            // the white point value in kelvin.
            BarSliderCommand::Run(*this, id,
                                  id == BarSliderCommand::kExposureSlider ? bar->GetExposureSliderPos()
                                                                          : bar->GetWhitePointSliderKelvin());
            ImagesChanged();
        },
        ToWxId(BarSliderCommand::kExposureSlider), ToWxId(BarSliderCommand::kWhitePointSlider));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnIptc(); }, ToWxId(IptcCommand::kCommand));
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(!GetSelectedRenderings().empty()); },
        ToWxId(IptcCommand::kCommand));
    for (int command : ImageMenuCommands::Ids()) {
        Bind(wxEVT_MENU, &CDocumentBase::OnImageCommand, this, ToWxId(command));
        Bind(wxEVT_UPDATE_UI, &CDocumentBase::OnUpdateImageCommand, this, ToWxId(command));
    }
    BindClipboardCommands();
}

CDocumentBase::~CDocumentBase() = default;

// The round is opened before the question, so it covers the time the question is on screen, and it
// ends when this function returns. DocumentCloses is reported just for a yes; a cancelled close
// ends the round without it.
bool CDocumentBase::OnSaveModified() {
    // A path handed over while the question is up is shown once the close
    // is over.
    LumoraDocManager::CloseRound round(*this);
    const bool closes = AskToSave();
    if (closes) round.DocumentCloses();
    return closes;
}

void CDocumentBase::BindClipboardCommands() {
    // These two small tests are copied into the handlers below, because the locals are gone once
    // this function returns while the handlers stay bound. They look up the image and the frame
    // afresh at each call.
    const auto focused = [this] {
        NimbalCore::ImageRendering* rendering = nullptr;
        return GetFocusedImage(&rendering) && rendering;
    };
    const auto copied = [this] {
        CMainFrame* frame = MainFrame();
        return frame && frame->State().settingsCopied;
    };
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { CopyPicture(); }, ToWxId(kCommandCopy));
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            CMainFrame* frame = MainFrame();
            CopySettingsCommand::Run(*this, frame ? &frame->State() : nullptr);
        },
        ToWxId(kCommandCopySettings));
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            CMainFrame* frame = MainFrame();
            // The paste runs inside ChangeImages so that a derived document can wrap the whole
            // change and refresh its windows once.
            ChangeImages([this, frame] { PasteSettingsCommand::Run(*this, frame ? &frame->State() : nullptr); });
        },
        ToWxId(kCommandPasteSettings));
    for (int command : {kCommandCopy, kCommandCopySettings})
        Bind(
            wxEVT_UPDATE_UI,
            [focused](wxUpdateUIEvent& event) {
                event.Check(false);
                event.Enable(focused());
            },
            ToWxId(command));
    Bind(
        wxEVT_UPDATE_UI,
        [focused, copied](wxUpdateUIEvent& event) {
            event.Check(false);
            event.Enable(focused() && copied());
        },
        ToWxId(kCommandPasteSettings));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& event) { LookMenu::Run(*this, FromWxId(event.GetId())); },
        ToWxId(LookMenu::kFirstCommand), ToWxId(LookMenu::kLastCommand));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            // Starts as null and the result of the call is ignored: without a focused image the
            // look items get their state for a null rendering.
            NimbalCore::ImageRendering* rendering = nullptr;
            GetFocusedImage(&rendering);
            const LookMenu::ItemState item = LookMenu::Item(rendering, FromWxId(event.GetId()));
            event.Enable(item.enable);
            event.Check(item.check);
        },
        ToWxId(LookMenu::kFirstCommand), ToWxId(LookMenu::kLastCommand));
}

void CDocumentBase::PrepareLookMenu(MenuSeam& menu) {
    NimbalCore::ImageRendering* rendering = nullptr;
    GetFocusedImage(&rendering);
    LookMenu::Prepare(menu, rendering);
}

bool CDocumentBase::HasMainWindow() { return MainFrame() != nullptr; }

// Falls back from the application's frame to the parent of the tab that holds the first view. A
// missing view, or a window of another kind, makes a cast yield null, so callers have to test the
// result.
CMainFrame* CDocumentBase::MainFrame() {
    if (CMainFrame* frame = TheMainFrame()) return frame;
    wxView* view = GetFirstView();
    auto* child = view ? dynamic_cast<wxAuiMDIChildFrame*>(view->GetFrame()) : nullptr;
    return child ? dynamic_cast<CMainFrame*>(child->GetMDIParentFrame()) : nullptr;
}

int CDocumentBase::CurrentTool() {
    CMainFrame* frame = MainFrame();
    // Without a main frame the tool is reported as 0.
    return frame ? frame->State().currentTool : 0;
}

void CDocumentBase::OnImageCommand(wxCommandEvent& event) {
    // A command that Run does not take is skipped, which lets other handlers further along the
    // event chain see it.
    if (!ImageMenuCommands::Run(*this, FromWxId(event.GetId()))) event.Skip();
}

void CDocumentBase::OnUpdateImageCommand(wxUpdateUIEvent& event) {
    const int command = FromWxId(event.GetId());
    const std::optional<ImageCommandState> state = ImageCommandRules::Update(*this, command);
    // No state means the rules have no say on this command, and the item is left untouched.
    if (!state) return;
    event.Enable(state->enable);
    if (ImageMenuCommands::Checkable(command)) event.Check(state->check);
}

bool CDocumentBase::GetFocusedImage(NimbalCore::ImageRendering** rendering) {
    // With A, B and C selected this gives C; with nothing selected it stores null and returns
    // false. The result is written without a test, so callers must pass a valid address.
    const std::vector<NimbalCore::ImageRendering*> selected = GetSelectedImages();
    *rendering = selected.empty() ? nullptr : selected.back();
    return *rendering != nullptr;
}

void CDocumentBase::BeginUndo(int undoTextId, int redoTextId, bool keepParams, bool keepIPTC, bool keepTags,
                              bool keepAnnotation, bool keepFileNames) {
    history_.BeginUndo(undoTextId, redoTextId, keepParams, keepIPTC, keepTags, keepAnnotation, keepFileNames);
}

void CDocumentBase::BeginUndoForImages(NimbalCore::ImageRendering* rendering, int undoTextId, int redoTextId,
                                       bool keepParams, bool keepIPTC, bool keepTags, bool keepAnnotation,
                                       bool keepFileNames) {
    history_.BeginUndoForImages(rendering, undoTextId, redoTextId, keepParams, keepIPTC, keepTags, keepAnnotation,
                                keepFileNames);
}

wxWindow* CDocumentBase::DialogParent() {
    // The document's window is a tab: dialogs belong to (and centre on) the
    // main window that holds it.
    wxView* view = GetFirstView();
    // Null when there is no view or the view has no frame; a dialog opened then has no parent from
    // here.
    return view && view->GetFrame() ? wxGetTopLevelParent(view->GetFrame()) : nullptr;
}

void CDocumentBase::OnPasteSpecial() {
    CMainFrame* frame = MainFrame();
    // Tested again here because this method is public and can be called without the menu item's
    // enabling rule. RunPasteSpecial has no such test and leaves it to its caller.
    if (!frame || !frame->State().settingsCopied) return;
    RunPasteSpecial();
}

void CDocumentBase::RunPasteSpecial() {
    try {
        PasteSpecialCommand::Run(*this, [this](SettingsDocument&) {
            CPasteSpecialDlg dialog(this, 0, DialogParent());
            // Stays without a value on Cancel, which differs from OK with an empty list of groups.
            // PasteSpecialCommand can thus tell the two apart.
            std::optional<std::vector<int>> groups;
            if (dialog.ShowModal() == wxID_OK) groups = dialog.Groups();
            return groups;
        });
    } catch (const YlmErrp& error) {
        // A YlmErrp ends here as a logged message with its code instead of leaving the menu
        // handler; other exception types pass through.
        wxLogError("Lumora cannot paste the settings (error %d).", error.GetCode());
    }
}

namespace {

// Rename's dialog, flags, recent-file list and progress window in the
// program.
class DocumentRenameHost : public RenameHost {
public:
    // The document hands in callbacks because this class stands outside CDocumentBase and cannot
    // reach its protected SetRenaming.
    DocumentRenameHost(wxWindow* parent, std::function<void(bool)> setRenaming, std::function<void()> done)
        : parent_(parent), setRenaming_(std::move(setRenaming)), done_(std::move(done)) {}

    std::optional<Names> AskNames(int count, const std::string& name, const std::string& extension) override {
        CRenameDlg dialog(count, name, extension, parent_);
        // Any answer but OK gives no names, which is how a cancelled dialog is told from one with
        // a name.
        if (dialog.ShowModal() != wxID_OK) return std::nullopt;
        return Names{dialog.GetBaseName(), dialog.GetNumDigits(), dialog.GetStartFrom()};
    }
    // The renames themselves need no more than the toolkit's application.
    bool HasApplication() override { return wxTheApp != nullptr; }
    void SetFolderRescan(bool enabled) override {
        if (CLumoraApp* app = TheLumoraApp()) app->SetFolderRescanEnabled(enabled);
    }
    void SetRenaming(bool renaming) override { setRenaming_(renaming); }
    void ReplaceRecentFile(const std::string& oldPath, const std::string& newPath) override {
        ::ReplaceRecentFile(oldPath, newPath);
    }
    void OpenProgress(int count) override {
        progress_ = std::make_unique<CProgressDlg>(IDS_RENAMING_FILES);
        // If the window cannot be created the pointer is dropped, and the step and close calls
        // below then do nothing, so renaming does not depend on the progress display.
        if (!progress_->Create(parent_, false)) {
            progress_.reset();
            return;
        }
        // The range runs from 0 to the number of files in steps of 1: for 12 files, 12 steps fill
        // the bar.
        progress_->SetRange(0, count);
        progress_->SetStep(1);
    }
    void StepProgress() override {
        // The window can be gone while its object still exists, so both are tested before a step.
        if (progress_ && !progress_->IsWindowGone()) progress_->StepIt();
    }
    void CloseProgress() override {
        // The window is destroyed before its object is freed. A call with no progress open has no
        // effect.
        if (progress_) progress_->DestroyWindow();
        progress_.reset();
    }
    void RenamesDone() override { done_(); }

private:
    wxWindow* parent_;
    std::function<void(bool)> setRenaming_;
    std::function<void()> done_;
    std::unique_ptr<CProgressDlg> progress_;
};

} // namespace

void CDocumentBase::OnRename() {
    // The host lives on the stack for the length of this call, and its callbacks use this
    // document, so RenameCommand must not keep it after Run returns.
    DocumentRenameHost host(
        DialogParent(), [this](bool renaming) { SetRenaming(renaming); }, [this] { UpdateAllViews(); });
    RenameCommand::Run(*this, host);
}

bool CDocumentBase::PasteSettings(const std::vector<int>& groups) {
    CMainFrame* frame = MainFrame();
    // False also stands for having no frame or no copied settings, in which case no image is
    // touched.
    if (!frame || !frame->State().settingsCopied) return false;
    wxBusyCursor wait;
    bool pasted = false;
    // ChangeImages returns nothing, so the result comes out through the captured variable. An
    // override must therefore run the change before it returns, or pasted would still be false.
    ChangeImages([&] { pasted = PasteSettingsCommand::PasteGroups(*this, &frame->State(), groups); });
    return pasted;
}

void CDocumentBase::OnIptc() {
    IptcCommand::Run(*this, [this] {
        // The sheet's command keeps the wait cursor for its lock; the
        // dialog shows the normal one.
        wxBusyCursorSuspender normalCursor;
        // Declared after the cursor suspender, so the dialog is destroyed first and the wait
        // cursor comes back after it.
        CIPTCDlg dialog(this, GetFilename().utf8_string(), DialogParent());
        dialog.ShowModal();
    });
    // Runs whether the dialog was confirmed or cancelled, as its result is not looked at.
    ImagesChanged();
}
