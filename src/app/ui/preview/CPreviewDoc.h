#pragma once
// One image file shown in a preview window: the core's preview of the
// image with its current rendering, and the picture the window shows.
#include "CDocumentBase.h"
#include "CDocumentSound.h"
#include "Preview.h"
#include "WxPreviewSaving.h"
#include "CPictureView.h"
#include "PreviewDocument.h"

class CLMPreviewView;

class CPreviewDoc : public CDocumentBase, public PreviewDocument {
public:
    CPreviewDoc();
    ~CPreviewDoc() override;
    bool OnOpenDocument(const wxString& path) override;
    bool OnNewDocument() override { return false; }
    // A playing sound ends first, with the wait message.
    bool OnCloseDocument() override;
    // Save, Save As and the question before the window closes.
    bool AskToSave() override { return saving_->SaveModified(); }
    // Whether Save has anything to do, as its item shows it.
    bool CanSaveImage() { return GetCurrentRendering() && saving_->Saver().CanSave(); }

    // The rendering the preview shows; null before one exists.
    NimbalCore::ImageRendering* GetCurrentRendering();
    std::vector<NimbalCore::ImageRendering*> GetSelectedRenderings() override;
    // The level the picture is rendered at: 1 for Better (quality 1); for
    // Faster (0) the coarsest of the levels 1, 2 and 4 the image offers.
    using PreviewDocument::ChooseRenderScale;
    // The picture the view paints.
    CPictureView& GetPicture() { return picture_; }
    const CPictureView& GetPicture() const { return picture_; }
    // The view of the document, when it is a preview view.
    CLMPreviewView* GetPreviewView();
    // The click-balance tool at an image pixel, as the Image menu's balance
    // commands do it: one undo step.
    void ApplyClickBalance(int x, int y);
    bool HasMainWindow() override;
    void ActivateImage(const NimbalCore::FilePathSpec& path) override;
    bool ContainsImage(const NimbalCore::FilePathSpec& path) override { return Preview::ContainsImage(path); }

    // The Image menu's commands work on the one image.
    Kind CommandKind() override { return Kind::kPreview; }
    bool ApplyProcessParams(const NimbalCore::ImageProcessParam& params,
                            NimbalCore::ImageRendering* rendering) override;

    // Copy: the crop out of the picture the preview's window shows.
    bool CopyPicture() override;

protected:
    bool IsDocumentModified() override { return IsModified(); }
    void SetDocumentModified(bool modified) override { Modify(modified); }
    void ClearStatusPanes() override;
    void RefreshBars(NimbalCore::ImageRendering* rendering) override;
    int ViewQuality() override;
    void SetMainQuality(int quality) override;
    void PictureChanged() override { UpdateAllViews(); }
    void CropChanged(bool wholeImage) override;
    void CloseWithoutAsking() override;
    void SoundsOfImageChanged() override;
    void Renamed(const std::string& newPath) override;
    void OpenCloseUpBar(NimbalCore::ImageRendering* rendering) override;

private:
    // Send To (33108): the image as the preview shows it.
    void OnSendToEditor(wxCommandEvent& event);
    // Save Balance File of the image.
    void OnSaveBalanceFile(wxCommandEvent& event);
    // The image's sounds, as the player plays them.
    SoundPlayer::Sounds ImageSounds();

    std::unique_ptr<CDocumentSound> sound_;
    std::unique_ptr<WxPreviewSaving> saving_;
    CPictureView picture_;

    wxDECLARE_DYNAMIC_CLASS(CPreviewDoc);
};
