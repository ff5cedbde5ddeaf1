/*
 * Builds a small tool bar once, with stock art standing in for pictures that cannot be loaded, and
 * raises the surrounding top-level window when the mouse is released over the bar.
 */
#include "CCloseUpToolsBar.h"

#include "ToolPictures.h"

#include <wx/artprov.h>

namespace {

// The bar's bitmap and its four pictures.
constexpr int kCloseUpToolsBitmap = 266;

wxBitmapBundle CloseUpToolPicture(int image, const wxArtID& fallback) {
    wxBitmapBundle bundle = ToolPictureBundle(kCloseUpToolsBitmap, image);
    return bundle.IsOk() ? bundle : wxArtProvider::GetBitmapBundle(fallback, wxART_TOOLBAR, wxSize(16, 16));
}

} // namespace

CCloseUpToolsBar::CCloseUpToolsBar(wxWindow* parent)
    : wxToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_FLAT | wxTB_HORIZONTAL) {
    Bind(wxEVT_LEFT_UP, &CCloseUpToolsBar::OnLeftUp, this);
}

bool CCloseUpToolsBar::Create() {
    // The count doubles as the "already built" flag: a second call adds nothing and still reports
    // success.
    if (buttonCount_ != 0) return true;
    AddCheckTool(kPin, wxEmptyString, CloseUpToolPicture(0, wxART_TICK_MARK));
    AddTool(kShowParent, wxEmptyString, CloseUpToolPicture(1, wxART_GO_UP));
    AddTool(kZoomIn, wxEmptyString, CloseUpToolPicture(2, wxART_PLUS));
    AddTool(kZoomOut, wxEmptyString, CloseUpToolPicture(3, wxART_MINUS));
    buttonCount_ = kButtonCount;
    return Realize();
}

void CCloseUpToolsBar::EnableButtons(bool enable) {
    for (int command : {kPin, kShowParent, kZoomIn, kZoomOut}) EnableTool(command, enable);
}

void CCloseUpToolsBar::OnLeftUp(wxMouseEvent& event) {
    if (wxWindow* frame = wxGetTopLevelParent(this)) frame->Raise();
    // The tool bar needs the release itself to turn a press into a tool command.
    event.Skip();
}
