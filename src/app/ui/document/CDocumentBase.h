#pragma once
// What the contact-sheet and preview documents share: the undo and redo
// steps of their images' settings, the Edit menu's Undo and Redo, Paste
// Special and Rename.
#include "ImageCommandDocument.h"
#include "ImageProcessParam.h"
#include "MenuSeam.h"
#include "ProgramUndoHost.h"
#include "UndoHistory.h"

#include <wx/docview.h>

#include <functional>
#include <string>
#include <vector>

class CMainFrame;
namespace NimbalCore {
class ImageRendering;
}

class CDocumentBase : public wxDocument, public ImageCommandDocument, public UndoDocument {
public:
    // host: the program around the undo steps; none takes the real one.
    explicit CDocumentBase(UndoHost* host = nullptr);
    ~CDocumentBase() override;

    // The images a command works on (the selection, or the preview's image).
    virtual std::vector<NimbalCore::ImageRendering*> GetSelectedRenderings() = 0;
    std::vector<NimbalCore::ImageRendering*> GetSelectedImages() override { return GetSelectedRenderings(); }
    // The last image of the selection, where the document knows no focus.
    bool GetFocusedImage(NimbalCore::ImageRendering** rendering) override;
    // A document without a selection of its own keeps none in its steps.
    std::optional<UndoSelection> GetUndoSelection() override { return std::nullopt; }
    void RestoreSelection(UndoSelection) override {}

    void BeginUndo(int undoTextId, int redoTextId, bool keepParams, bool keepIPTC, bool keepTags, bool keepAnnotation,
                   bool keepFileNames) override;
    void BeginUndoForImages(NimbalCore::ImageRendering* rendering, int undoTextId, int redoTextId, bool keepParams,
                            bool keepIPTC, bool keepTags, bool keepAnnotation, bool keepFileNames);
    void EndUndo() override { history_.EndUndo(); }
    void DiscardLastUndo() override { history_.DiscardLastUndo(); }
    void RevertLastUndo(bool pop) override { history_.RevertLastUndo(pop); }
    void RevertGroupsOfLastUndo(const std::vector<int>& groups) override { history_.RevertGroupsOfLastUndo(groups); }
    void Undo() override { history_.Undo(); }
    void Redo() override { history_.Redo(); }
    int GetUndoTextId() override { return history_.GetUndoTextId(); }
    int GetRedoTextId() override { return history_.GetRedoTextId(); }
    // The document is about to delete a rendering (its slide left the
    // sheet): no step reaches it afterwards.
    void RemoveImageFromUndo(const NimbalCore::ImageRendering* rendering) { history_.RemoveImageFromUndo(rendering); }
    const UndoHistory& History() const { return history_; }
    // Forgets every undo and redo step (Delete: the files they name go).
    void ClearUndo() { history_.Clear(); }

    // Pastes the chosen groups of the settings last copied (the main frame
    // holds them) onto the selected images; false when an image refused them.
    bool PasteSettings(const std::vector<int>& groups) override;
    void SetDialogActive(bool active) override { dialogActive_ = active; }
    bool IsDialogActive() const { return dialogActive_; }

    // Paste Special: the chosen groups of the copied settings, previewed
    // under an undo step that Cancel takes back.
    void OnPasteSpecial();
    // The same once the copied settings are known to exist.
    void RunPasteSpecial();
    // Rename: the selected images' files get the dialog's name (numbered
    // for several images, each keeping its extension).
    void OnRename();
    // IPTC / Job Tracker: the images' IPTC records in one undo step.
    void OnIptc();

    // Asks whether to save the changes before the document closes
    // (AskToSave), a round of closes to the document manager: a path handed
    // over meanwhile is shown once the round is over.
    bool OnSaveModified() final;

    // Copy: the focused image's crop as a picture on the clipboard; false
    // when nothing was put there.
    virtual bool CopyPicture() { return false; }
    // The Look submenu of a menu about to open, for the focused image.
    void PrepareLookMenu(MenuSeam& menu);

    // The Image menu's commands run on the document; by default without a
    // lock or a wait cursor.
    void BeginCommand() override {}
    void EndCommand() override {}
    void MarkModified() override { Modify(true); }
    bool HasMainWindow() override;
    int CurrentTool() override;

protected:
    // The question itself: false when the close is cancelled.
    virtual bool AskToSave() { return true; }
    // The window dialogs of the document's commands belong to.
    wxWindow* DialogParent();
    // The main frame the document's window sits in, or null: the
    // application's own, else (a frame the window tests make) the one that
    // holds the document's first window.
    CMainFrame* MainFrame();
    // True while this document's Rename renames its images.
    bool IsRenaming() const { return renaming_; }
    // This document's Rename begins (true) or ends (false).
    virtual void SetRenaming(bool renaming) { renaming_ = renaming; }
    // After images changed: the document's windows show them again.
    virtual void ImagesChanged() {}
    // A command's change of the document's images, after which its windows
    // show them again (a sheet's bars once, however many slides it went
    // through).
    virtual void ChangeImages(const std::function<void()>& change) {
        change();
        ImagesChanged();
    }
    void ImagesRestored() override { ImagesChanged(); }

private:
    // Copy, Copy Settings, Paste Settings and the look items.
    void BindClipboardCommands();
    void OnImageCommand(wxCommandEvent& event);
    void OnUpdateImageCommand(wxUpdateUIEvent& event);

    ProgramUndoHost programHost_;
    UndoHistory history_;
    bool dialogActive_ = false;
    bool renaming_ = false;
};
