#pragma once
// A folder shown as a contact sheet: the document of the class library over
// the sheet's logic (SheetDocument: the core's sheet, the slides, the
// selection, the folder watcher, Save and the close question). This class
// joins that logic to the program's windows.
#include "CDocumentBase.h"
#include "CDocumentSound.h"
#include "SheetDocument.h"

#include <wx/timer.h>

#include <chrono>
#include <memory>
#include <vector>

class CContactSheetViewCanvas;
class CMainFrame;

class CContactSheetDoc : public CDocumentBase, public SheetHost {
public:
    CContactSheetDoc();
    ~CContactSheetDoc() override;
    bool OnOpenDocument(const wxString& path) override;
    bool OnNewDocument() override { return false; }
    bool OnCloseDocument() override;
    bool AskToSave() override;
    bool IsModified() const override;
    void Modify(bool modified) override;

    // The sheet's logic; it outlives the document while a late watcher ends.
    SheetDocument& Sheet() { return *sheet_; }
    const std::shared_ptr<SheetDocument>& SheetPtr() const { return sheet_; }
    // The selected slides in selection order.
    std::vector<SheetDocument::SlidePtr> GetSelectionState() { return sheet_->GetSelectionState(); }
    NimbalCore::ImageList* GetImageList() { return sheet_->GetImageList(); }
    NimbalCore::ImageRendering* FindImageByName(const std::string& name) { return sheet_->FindImageByName(name); }
    // Runs the program's events until the watcher's first scan has put in
    // the folder's last slide (a start that prints the sheet at once waits
    // so, to print the whole folder). A nested loop, counted as one
    // (NestedLoops): whatever would close the sheet meanwhile waits for its
    // end.
    void WaitForFirstScan();

    std::vector<NimbalCore::ImageRendering*> GetSelectedRenderings() override { return sheet_->GetSelectedImages(); }
    bool GetFocusedImage(NimbalCore::ImageRendering** rendering) override { return sheet_->GetFocusedImage(rendering); }
    std::optional<UndoSelection> GetUndoSelection() override { return sheet_->GetUndoSelection(); }
    void RestoreSelection(UndoSelection selection) override { sheet_->RestoreSelection(std::move(selection)); }
    // A step puts back images and a selection: the bars follow once both
    // are whole.
    void Undo() override;
    void Redo() override;

    // The Image menu's commands: the selected slides under the wait cursor
    // and the sheet's lock.
    Kind CommandKind() override { return Kind::kSheet; }
    bool ApplyProcessParams(const NimbalCore::ImageProcessParam& params,
                            NimbalCore::ImageRendering* rendering) override {
        return sheet_->ApplyProcessParams(params, rendering);
    }
    void BeginCommand() override;
    void HoldSelection(bool hold) override;
    void EndCommand() override;

    // SheetHost.
    bool HasMainWindow() override;
    bool IsActiveSheet() override;
    bool HasSheetView() override;
    void RefreshImageBars(NimbalCore::ImageRendering* rendering) override;
    void ClearImageBars() override;
    void FollowFocusWithCloseUp(NimbalCore::ImageRendering* rendering) override;
    bool IsInMouseDrag() override;
    void ClearStatusPanes() override;
    void SetCountsPane(const std::string& text) override;
    void ShowSheet() override;
    void EnsureSlideVisible(int index) override;
    void UpdateZoomPane() override;
    void SlideAdded() override { RelayoutSoon(); }
    void RemoveSlides(const std::vector<std::shared_ptr<SheetSlide>>&) override { RelayoutSoon(); }
    void SoundsChanged(const std::shared_ptr<SheetSlide>& slide) override;
    void SlidesReordered() override { RelayoutSoon(); }
    void RemoveFromUndo(const NimbalCore::ImageRendering* rendering) override {
        CDocumentBase::RemoveImageFromUndo(rendering);
    }
    int AskSaveFailure(const std::string& message, int& yesToAll) override;
    int SaveImagesAs(const std::vector<std::shared_ptr<SheetSlide>>& slides, int titleId) override;
    std::unique_ptr<SendImageUI::Progress> MakeSaveProgress(int slides) override;
    bool IsSoundPlaying() override { return sound_->Player().IsPlaying(); }
    void StopSoundAndWait(const std::string& waitText) override;

    // Copy: the focused slide's crop out of its thumbnail.
    bool CopyPicture() override;

protected:
    void SetRenaming(bool renaming) override;
    // The slides show their images again, and the bars the focused one's:
    // the commands that end here changed the images without the sheet's
    // own apply, which keeps the bars in step (pasted groups, a step taken
    // back, a record or an annotation).
    void ImagesChanged() override;
    void ChangeImages(const std::function<void()>& change) override;
    // The menus' and bars' states of the sheet are read under its lock,
    // which the window's thread never waits for: a worker may hold it (a
    // scan adding slides, a save) while it waits for a processor or a
    // file. Held elsewhere, the states stay as they were until the next
    // idle time asks again.
    bool TryBefore(wxEvent& event) override;

private:
    // Review: the selected images one at a time.
    void OnReview(wxCommandEvent& event);
    void OnUpdateReview(wxUpdateUIEvent& event);
    // Sort by name or date, and the four selection commands.
    void OnSort(wxCommandEvent& event);
    void OnUpdateSort(wxUpdateUIEvent& event);
    void OnSelectCommand(wxCommandEvent& event);
    void OnUpdateSelectCommand(wxUpdateUIEvent& event);
    // Save Balance File of the focused slide's image.
    void OnSaveBalanceFile(wxCommandEvent& event);
    // Send To (33108): the selected slides, in selection order.
    void OnSendToEditor(wxCommandEvent& event);
    void OnFileSave(wxCommandEvent& event);
    // Open Selected Images and Delete, with their menu rules.
    void OnOpenSelected(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnUpdateFocusedCommand(wxUpdateUIEvent& event);
    void OnUpdateFileSave(wxUpdateUIEvent& event);
    // Save As (every slide) and Save Selected As (the selection; enabled
    // with one selected slide or more).
    void OnFileSaveAs(wxCommandEvent& event);
    // Save As writes copies of every slide: enabled while there is one.
    void OnUpdateFileSaveAs(wxUpdateUIEvent& event);
    void OnSaveSelectedAs(wxCommandEvent& event);
    void OnUpdateSaveSelectedAs(wxUpdateUIEvent& event);
    // The sheet's window, or null.
    CContactSheetViewCanvas* Canvas();
    // A burst of added or removed slides lays the view out once.
    void RelayoutSoon();
    void RelayoutNow();

    std::shared_ptr<SheetDocument> sheet_;
    std::unique_ptr<CDocumentSound> sound_;
    bool relayoutQueued_ = false;
    // A folder's scan adds slides without end: layouts follow one another
    // no closer than a gap, the later ones from this timer.
    wxTimer relayoutTimer_;
    std::chrono::steady_clock::time_point lastRelayout_;
    // False once the document is gone (tasks queued for it see it).
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool closed_ = false;
    // Save As opens on the type picked last time (1 TIFF, 2 JPEG, 3 copy as is).
    int saveAsType_ = 1;
    wxDECLARE_DYNAMIC_CLASS(CContactSheetDoc);
};
