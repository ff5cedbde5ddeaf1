#pragma once
// The IPTC / Job Tracker dialog: the IPTC record 2 of a preview's image, or
// of each selected image of a contact sheet in turn, with the current
// image's thumbnail. Done applies what was changed, Escape nothing; however
// it closes, the record applied last is kept for the next run.
#include "CPictureView.h"
#include "IptcDialogPresenter.h"
#include "WindowWorker.h"
#include "WxDialogView.h"

#include <wx/dialog.h>

#include <memory>

class ImageCommandDocument;
class wxDatePickerCtrl;
class wxDateEvent;
class wxPanel;
class wxStaticText;

class CIPTCDlg : public wxDialog {
public:
    enum : int { kTemplate = 1121 };
    // documentPath: the sheet's folder or the preview's image file.
    CIPTCDlg(ImageCommandDocument* document, const std::string& documentPath, wxWindow* parent);
    ~CIPTCDlg() override;
    int ShowModal() override;

    IptcDialogPresenter& Presenter() { return presenter_; }

private:
    class View : public IptcDialogView {
    public:
        View(CIPTCDlg* dialog, WxDialogView& controls) : owner_(dialog), controls_(controls) {}
        IptcDate GetDate() override;
        void SetDate(const IptcDate& date) override;
        void SetDefaultButton(int id) override;
        int GetDefaultButton() override;
        int GetFocusedItem() override;
        void RepaintThumbnail() override;
        std::string AskSavePath(const std::string& filter, const std::string& folder,
                                const std::string& fileName) override;
        std::string AskOpenPath(const std::string& filter) override;

    private:
        CIPTCDlg* owner_;
        WxDialogView& controls_;
    };

    void BuildControls();
    void ShowLongDate();
    void PaintThumbnail();
    void RenderThumbnail();
    void OnDone();

    WxDialogView controls_;
    View view_;
    IptcDialogPresenter presenter_;
    wxDatePickerCtrl* date_ = nullptr;
    wxStaticText* longDate_ = nullptr;
    wxPanel* thumbnail_ = nullptr;
    CPictureView picture_;
    const void* pictureOf_ = nullptr;
    // The image whose thumbnail was asked for after a paint.
    const void* thumbnailAsked_ = nullptr;
    // Renders the thumbnail: it reads the picture's file, which may lie on
    // a share that stopped answering.
    std::unique_ptr<WindowWorker> reads_;
    bool initialised_ = false;
};
