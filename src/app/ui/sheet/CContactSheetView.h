#pragma once
// The view of a contact sheet: its window (one scrolled canvas of slides),
// the zoom and information-strip commands, the tools, and the main frame's
// key poll handed to the slide the crop tool is over.
#include "CKeyPollView.h"

class CContactSheetViewCanvas;

class CContactSheetView : public CKeyPollView {
public:
    CContactSheetView();
    ~CContactSheetView() override;
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC*) override {}
    // The slides follow the sheet's list: kept, added, re-ordered, removed.
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnClose(bool deleteWindow) override;
    void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;

    void OnCtrlDown() override;
    void OnCtrlUp() override;
    void OnShiftDown() override;
    void OnShiftUp() override;

    // The sheet's window; null before OnCreate.
    CContactSheetViewCanvas* Canvas() const { return canvas_; }
    // Prints every slide without the print dialog (the command line's
    // printing); false when nothing was printed.
    bool PrintWithoutDialog(const std::string& printerName);

private:
    // The window outlives the view until the next idle time: it lets go of
    // the view, and of what was queued for it.
    void ReleaseCanvas();
    void OnZoom(wxCommandEvent& event);
    void OnUpdateZoom(wxUpdateUIEvent& event);
    void OnToggleStrip(wxCommandEvent& event);
    void OnUpdateToggleStrip(wxUpdateUIEvent& event);
    // Print (0xE107, 0xE108) and Print Preview (0xE109) of the sheet.
    void OnPrintCommand(wxCommandEvent& event);
    void OnPrintPreview(wxCommandEvent& event);
    void OnUpdatePrint(wxUpdateUIEvent& event);
    void OnTool(wxCommandEvent& event);
    // An open adjustment dialog's cursor report.
    void OnCursorPos(wxCommandEvent& event);
    void OnUpdateTool(wxUpdateUIEvent& event);

    CContactSheetViewCanvas* canvas_ = nullptr;
    wxDECLARE_DYNAMIC_CLASS(CContactSheetView);
};
