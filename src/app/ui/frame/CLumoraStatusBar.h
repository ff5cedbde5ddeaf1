#pragma once
// The main frame's status bar: the message pane and four data panes (zoom,
// counts, position, colour) sized by their sample texts. Every text it is
// given is shown in the user's language.
#include <wx/statusbr.h>

#include <vector>

class CLumoraStatusBar : public wxStatusBar {
public:
    explicit CLumoraStatusBar(wxWindow* parent);
    // Hides the toolkit's own, which is not virtual; the frame sends its texts
    // (menu prompts too) through here.
    void SetStatusText(const wxString& text, int number = 0);

protected:
    // A pane's text shows with the window's next paint. The toolkit's own
    // paints at once, and with the bar the whole window: a preview opening
    // or a sheet filling sets its panes again and again, and each of those
    // paints is the whole picture or a screen of slides on the window's
    // thread.
    void DoUpdateStatusText(int number) override;

private:
    // A frame narrower than the data panes leaves the message pane its
    // least width rather than a negative one.
    void FitPanes(wxSizeEvent& event);

    std::vector<int> dataWidths_;
    std::vector<int> widths_;
};
