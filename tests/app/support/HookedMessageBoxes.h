#pragma once
// Message boxes that record their texts and run what the test hands them
// while one is up, as a box's own loop runs what is waiting. Each is a
// nested loop to the guard, as a real box is, and is answered as the test
// says (OK unless it says otherwise).
#include "MessageBoxService.h"
#include "ToolkitCallback.h"

#include <functional>
#include <string>
#include <vector>

class HookedMessageBoxes : public MessageBoxService {
public:
    HookedMessageBoxes() { MessageBoxService::SetCurrent(this); }
    ~HookedMessageBoxes() override { MessageBoxService::SetCurrent(nullptr); }
    int Show(const std::string& text, const std::string&, Buttons) override {
        ToolkitCallback::LoopBegins("a message box");
        shown.push_back(text);
        if (whileShown) whileShown();
        return answer;
    }
    std::vector<std::string> shown;
    int answer = kAnswerOk;
    std::function<void()> whileShown;
};
