#pragma once
// A bar hosting a panel of controls that floats or docks at the left or
// right edge: a pane of the main frame's AUI manager whose caption carries
// the close and dock/float buttons. Its sizes come from the bar geometry.
#include "ResizableBarGeometry.h"

#include <wx/panel.h>

#include <string>

class CResizableDialogBar : public wxPanel {
public:
    CResizableDialogBar(wxWindow* parent, int id, const std::string& title, wxSize dialogSize);

    // The English caption; the frame shows it translated.
    const std::string& GetTitle() const { return title_; }
    wxSize GetFloatSize() const { return {geometry_.sizeFloat.cx, geometry_.sizeFloat.cy}; }
    wxSize GetMinimumSize() const { return {geometry_.minSize.cx, geometry_.minSize.cy}; }
    ResizableBarGeometry& Geometry() { return geometry_; }

    // Sends a document command through the main frame (the bar's first
    // parent), which hands it to the active view and document.
    void SendCommand(int command);

    // A bar made smaller than its controls clips them at its right and foot
    // instead of squeezing them below what the toolkit draws: lower than
    // their least height, or narrower than the width at which each still
    // draws. Between that width and their natural one the sliders take what
    // room there is, as a floating bar is often that narrow.
    bool Layout() override;

protected:
    // A button of the bar that sends its command, and shows disabled while
    // nothing in the frame, its views or documents enables the command.
    void BindCommandButton(int command);

    // Enables or disables one of the bar's controls. The toolkit takes the
    // keyboard from a control it disables and leaves the bar's window with
    // none: every key typed there would reach nothing, the frame's menu keys
    // neither, and a click on one of the bar's lists gives it none back. The
    // bar holds the keyboard instead, and hands it back when the control is
    // enabled again while the bar still holds it (a new selection empties
    // the bar and fills it again in one command).
    void EnableControl(wxWindow& control, bool enable);

private:
    // A floating bar is a window of its own: a key its focused control does
    // not use goes to the main frame's menus (Ctrl+F, Alt+F, Ctrl+W, ...) as
    // it would from anywhere in the frame.
    void OnCharHook(wxKeyEvent& event);

    wxWindow* commandTarget_;
    // Takes the keys of the bar's window for a control being disabled: a
    // window of the bar that uses no key itself, so every key goes on to
    // the frame's menu keys.
    wxWindow* keyboardHolder_ = nullptr;
    // The control the holder took the keyboard from; null when none.
    wxWindow* keyboardLender_ = nullptr;
    std::string title_;
    ResizableBarGeometry geometry_;
};
