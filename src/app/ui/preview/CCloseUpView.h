#pragma once
// The inside of a close-up window: the part of one image around a point at
// a zoom of the steps (400 % to 25 %), a small toolbar (Pin to Image, Show
// Parent Image, Zoom In, Zoom Out) and the zoom list. Dragging the picture
// moves the centre; an unpinned view follows the close-up tool from image
// to image, a pinned one stays with its image until the image's windows
// close.
#include "CloseUpViewBase.h"
#include "IntPoint.h"
#include "IntRect.h"
#include "RenderBuffer.h"

#include <wx/panel.h>

#include <functional>

class CCloseUpToolsBar;
class wxChoice;

class CCloseUpView : public wxPanel, public NimbalCore::CloseUpViewBase {
public:
    enum Command { kPin = 1249, kShowParent = 1250, kZoomIn = 1251, kZoomOut = 1252 };

    // closed: the window around the view is to go (a pinned view lost its
    // image, or the user closed it).
    CCloseUpView(wxWindow* parent, std::function<void()> closed);
    ~CCloseUpView() override;

    // The core's notices.
    void CloseUpChanged() override;
    void ActivateView() override;
    NimbalCore::NbRect GetViewRect() override { return stored_; }
    void CloseUpReleased(NimbalCore::CloseUp*) override;
    void CloseUpRenderEnd(NimbalCore::CloseUp*) override;
    void CloseUpRefresh(NimbalCore::CloseUp*) override { ActivateView(); }
    void CloseUpRenamed(NimbalCore::CloseUp*) override { ShowCaption(); }

    void SetStoredViewRect(const NimbalCore::NbRect& rect) { stored_ = rect; }
    void SetZoom(int percent);
    int GetZoom() const { return zoom_; }
    void ZoomIn();
    void ZoomOut();
    void OnPin();
    // The viewed part of the image renders again for the area and zoom.
    void ApplyZoom();
    // The image's windows are gone: a pinned view closes, an unpinned one
    // stays empty.
    void OnCloseUpClosed();

    wxChoice* GetZoomChoice() const { return combo_; }
    CCloseUpToolsBar* GetToolBar() const { return tools_; }
    // The whole image, rendered after the first paint of each new close-up
    // and shown while the close-up picture is dragged.
    const NimbalCore::RenderBuffer& GetSecondPicture() const { return second_; }
    bool IsSecondPictureReady() const { return secondReady_; }
    bool IsPanning() const { return panning_; }
    wxWindow* GetPictureWindow() const { return picture_; }
    // The caption the window shows.
    wxString Caption() const;
    // A tool's tooltip text.
    wxString ToolTipText(int command) const;
    // A drag of the picture (picture-window coordinates), for the mouse and
    // tests.
    void DragPicture(IntPoint from, IntPoint to);
    // The mouse's press, moves and release over the picture, for the mouse
    // and tests (picture-window coordinates).
    void PressPicture(IntPoint at);
    void MovePicture(IntPoint at);
    void ReleasePicture(IntPoint at);

private:
    void ShowCaption();
    void UpdateToolTips();
    void EnableTools(bool enable);
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void DrawFirstPicture(wxDC& dc, const wxSize& area);
    void DrawSecondPicture(wxDC& dc, const wxSize& area);
    void RenderSecondPicture();
    // Both pictures lose their pixels and the close-up forgets them.
    void ReleasePictures();

    std::function<void()> closed_;
    CCloseUpToolsBar* tools_ = nullptr;
    wxChoice* combo_ = nullptr;
    wxWindow* picture_ = nullptr;
    NimbalCore::RenderBuffer first_;
    NimbalCore::RenderBuffer second_;
    bool secondReady_ = false;
    NimbalCore::NbRect stored_;
    int zoom_ = 100;
    bool panning_ = false;
    IntPoint press_;
    IntPoint pan_;
};
