#pragma once
// The close-up window's four tools: Pin to Image (a check button that
// starts a group), Show Parent Image, Zoom In and Zoom Out, with the
// pictures of bitmap 266. A release over the bar brings the window holding
// it to the top.
#include <wx/toolbar.h>

class CCloseUpToolsBar : public wxToolBar {
public:
    enum Command { kPin = 1249, kShowParent = 1250, kZoomIn = 1251, kZoomOut = 1252 };
    static constexpr int kButtonCount = 4;

    explicit CCloseUpToolsBar(wxWindow* parent);

    // Adds the four buttons, all enabled.
    bool Create();
    // All four enabled, or all greyed (the view has no image).
    void EnableButtons(bool enable);
    int GetButtonCount() const { return buttonCount_; }

private:
    void OnLeftUp(wxMouseEvent& event);

    int buttonCount_ = 0;
};
