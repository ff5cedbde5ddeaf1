#pragma once
// What the IPTC dialog has beyond the controls a DialogView reaches: the
// date control, the default button, the thumbnail and the file choosers.
#include <string>

struct IptcDate {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0;   // 1 to 31
    bool operator==(const IptcDate&) const = default;
};

class IptcDialogView {
public:
    virtual ~IptcDialogView() = default;
    virtual IptcDate GetDate() = 0;
    virtual void SetDate(const IptcDate& date) = 0;
    // The button Enter presses, shown as such.
    virtual void SetDefaultButton(int id) = 0;
    virtual int GetDefaultButton() = 0;
    // The control with the keyboard focus, 0 for none of the dialog's.
    virtual int GetFocusedItem() = 0;
    // Draws the current image's thumbnail again at once.
    virtual void RepaintThumbnail() = 0;
    // The file choosers; filter is a "name|pattern|..." list. An empty
    // answer: the user cancelled.
    virtual std::string AskSavePath(const std::string& filter, const std::string& folder,
                                    const std::string& fileName) = 0;
    virtual std::string AskOpenPath(const std::string& filter) = 0;
};
