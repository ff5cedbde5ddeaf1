#pragma once
// The pointer as a person uses it on this desktop: every press a journey
// makes goes through here.
//
// The toolkit reads presses by their timing and place (MultiClickAccount.h):
// on a quick machine two double-clicks a journey makes on one spot back to
// back are a triple-click and a press. The pointer keeps the toolkit's
// account of the journey's presses and makes a click or a double-click wait
// until the toolkit would join its first press to none of them. The rule is read
// from the toolkit's own settings on the journey's display, with the
// program's settings folder, as the program itself reads it.
//
// The other timings of the desktop ask nothing of the journeys: their drags
// move the pointer far past the toolkit's drag threshold, and keys are
// pressed and let go within one command each, so the server's key repeat
// never starts.
#include "MultiClickAccount.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace DesktopPointer {

// The rule in what gtk-query-settings printed (lines such as
// "   gtk-double-click-time: 400"); nothing when it holds none.
inline std::optional<MultiClickRule> RuleFromSettings(const std::string& settings);
// The rule the presses keep from now on; the account of earlier presses
// (on another display) is dropped.
inline void Learn(const MultiClickRule& rule);

inline void MoveTo(int x, int y);
// A click of the button at the point, with the keys named held over it
// ("ctrl", "shift+ctrl"; xdotool's names).
inline void Click(int x, int y, int button = 1, const std::string& held = "");
// Two presses in quick succession at the point, read as one double-click.
inline void DoubleClick(int x, int y, int button = 1);
// So many presses in quick succession at the point (a click, a double- or
// a triple-click; the wheel's buttons scroll).
inline void Clicks(int x, int y, int count, int button = 1);
// The button pressed at the point and held, and let go (a drag between).
inline void Press(int x, int y, int button = 1);
inline void Release(int x, int y, int button = 1);

} // namespace DesktopPointer

namespace DesktopPointerDetail {

inline std::mutex& PointerLock() {
    static std::mutex lock;
    return lock;
}
inline MultiClickAccount& Account() {
    static MultiClickAccount account;
    return account;
}

// The server stamps a press when it takes it, a moment after xdotool sent
// it; the presses are counted at the moment xdotool is done, and this
// covers what the two clocks may differ by beyond that.
constexpr std::chrono::milliseconds kStampMargin{60};

// The wheel's buttons scroll: the toolkit counts no clicks of them.
inline bool IsWheel(int button) { return button >= 4 && button <= 7; }

inline void Run(const std::string& command) { std::system(("xdotool " + command + " >/dev/null 2>&1").c_str()); }

inline std::string At(int x, int y) { return "mousemove " + std::to_string(x) + " " + std::to_string(y); }

// Presses of the button at the point, the first of them one of its own:
// it waits until the toolkit would join it to no earlier press. Waiting
// here paces real time on purpose: the toolkit's rule is one of time.
inline void Presses(int x, int y, int count, int button, const std::string& before, const std::string& presses,
                    const std::string& after) {
    std::lock_guard<std::mutex> hold(PointerLock());
    MultiClickAccount& account = Account();
    const auto wait = account.WaitBeforeClick(MultiClickAccount::Clock::now(), x, y, button, kStampMargin);
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
    Run(before + At(x, y) + " " + presses + after);
    const auto sent = MultiClickAccount::Clock::now();
    for (int i = 0; i < count; ++i) account.Count(sent, x, y, button);
}

} // namespace DesktopPointerDetail

namespace DesktopPointer {
using namespace DesktopPointerDetail;

inline std::optional<MultiClickRule> RuleFromSettings(const std::string& out) {
    const auto value = [&out](const std::string& name) -> std::optional<int> {
        const size_t at = out.find(name + ": ");
        if (at == std::string::npos) return std::nullopt;
        return std::atoi(out.c_str() + at + name.size() + 2);
    };
    const std::optional<int> time = value("gtk-double-click-time");
    const std::optional<int> distance = value("gtk-double-click-distance");
    if (!time || !distance || *time <= 0) return std::nullopt;
    return MultiClickRule{std::chrono::milliseconds(*time), *distance};
}

inline void Learn(const MultiClickRule& rule) {
    std::lock_guard<std::mutex> hold(PointerLock());
    Account() = MultiClickAccount(rule);
}

inline void MoveTo(int x, int y) { Run(At(x, y)); }

inline void Click(int x, int y, int button, const std::string& held) {
    const std::string before = held.empty() ? "" : "keydown " + held + " ";
    const std::string after = held.empty() ? "" : " keyup " + held;
    Presses(x, y, 1, button, before, "click " + std::to_string(button), after);
}

inline void DoubleClick(int x, int y, int button) { Clicks(x, y, 2, button); }

// The presses 80 ms apart, as a hand makes them: far inside any
// double-click time.
inline void Clicks(int x, int y, int count, int button) {
    const std::string presses = "click --repeat " + std::to_string(count) + " --delay 80 " + std::to_string(button);
    if (IsWheel(button)) {
        Run(At(x, y) + " " + presses);
        return;
    }
    Presses(x, y, count, button, "", presses, "");
}

inline void Press(int x, int y, int button) { Presses(x, y, 1, button, "", "mousedown " + std::to_string(button), ""); }

inline void Release(int x, int y, int button) { Run(At(x, y) + " mouseup " + std::to_string(button)); }

} // namespace DesktopPointer
