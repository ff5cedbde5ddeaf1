#pragma once
// Message boxes as wx shows them, over the active window.
#include "MessageBoxService.h"

#include <string>
#include <utility>
#include <vector>

class WxMessageBoxService : public MessageBoxService {
public:
    // The caption and text of each box up now, the first shown first. The
    // toolkit draws a box's text itself, so the window texts written for
    // the tests take them from here.
    static const std::vector<std::pair<std::string, std::string>>& BoxesUp();

    int Show(const std::string& text, const std::string& caption, Buttons buttons) override;
    int ShowWithIcon(const std::string& text, const std::string& caption, Buttons buttons, Icon icon) override;
};
