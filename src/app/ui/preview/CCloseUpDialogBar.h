#pragma once
// A floating close-up window: the close-up view of one image, placed inside
// the screen's work area in the cascade the main frame keeps, never smaller
// than 170 x 128. It never docks.
#include "NbRect.h"

#include <wx/minifram.h>

class CCloseUpView;
class CMainFrame;
namespace NimbalCore {
class CloseUp;
class ImageRendering;
}

class CCloseUpDialogBar : public wxMiniFrame {
public:
    CCloseUpDialogBar(CMainFrame* frame, NimbalCore::CloseUp* closeUp, NimbalCore::ImageRendering* rendering);

    // Takes the placed rectangle (inclusive right and bottom).
    void Place(const NimbalCore::NbRect& rect);
    CCloseUpView* GetView() const { return view_; }
    NimbalCore::CloseUp* GetCloseUp() const;
    void GetPreferredViewRect(NimbalCore::NbRect& rect) const;

private:
    void OnClose(wxCloseEvent& event);
    // Leaves the main frame's list (which destroys the window) once the
    // current event is over and no nested loop runs.
    void CloseLater();

    CMainFrame* frame_;
    CCloseUpView* view_ = nullptr;
};
