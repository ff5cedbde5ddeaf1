#include "DesktopPointer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using PointerClock = std::chrono::steady_clock;

// The toolkit's account of the last two presses: the one a next press
// would make a double-click of, and the first press of the last
// double-click, which a next press would make a triple-click of.
struct PressSeen {
    PointerClock::time_point at;
    int x = 0, y = 0, button = 0;
};
struct PointerAccount {
    DesktopClickRule rule;
    std::optional<PressSeen> last, doubleStart;
};

std::mutex& PointerLock() {
    static std::mutex lock;
    return lock;
}
PointerAccount& Account() {
    static PointerAccount account;
    return account;
}

bool Near(const PressSeen& seen, int x, int y, int button, int distance) {
    return seen.button == button && std::abs(seen.x - x) <= distance && std::abs(seen.y - y) <= distance;
}

// A press as the toolkit counts it: the third of a triple-click clears its
// account, the second of a double-click keeps both.
void Count(PointerAccount& account, const PressSeen& press) {
    const auto& rule = account.rule;
    if (account.doubleStart && press.at < account.doubleStart->at + 2 * rule.doubleClickTime &&
        Near(*account.doubleStart, press.x, press.y, press.button, rule.doubleClickDistance)) {
        account.last.reset();
        account.doubleStart.reset();
    } else if (account.last && press.at < account.last->at + rule.doubleClickTime &&
               Near(*account.last, press.x, press.y, press.button, rule.doubleClickDistance)) {
        account.doubleStart = account.last;
        account.last = press;
    } else {
        account.doubleStart.reset();
        account.last = press;
    }
}

// The server stamps a press when it takes it, a moment after xdotool sent
// it; the presses are counted at the moment xdotool is done, and this
// covers what the two clocks may differ by beyond that.
constexpr std::chrono::milliseconds kStampMargin{60};

std::chrono::milliseconds WaitFor(const PointerAccount& account, int x, int y, int button) {
    const auto& rule = account.rule;
    PointerClock::time_point free = PointerClock::now();
    if (account.doubleStart && Near(*account.doubleStart, x, y, button, rule.doubleClickDistance))
        free = std::max(free, account.doubleStart->at + 2 * rule.doubleClickTime + kStampMargin);
    if (account.last && Near(*account.last, x, y, button, rule.doubleClickDistance))
        free = std::max(free, account.last->at + rule.doubleClickTime + kStampMargin);
    return std::chrono::ceil<std::chrono::milliseconds>(free - PointerClock::now());
}

// The wheel's buttons scroll: the toolkit counts no clicks of them.
bool IsWheel(int button) { return button >= 4 && button <= 7; }

void Run(const std::string& command) { std::system(("xdotool " + command + " >/dev/null 2>&1").c_str()); }

std::string At(int x, int y) { return "mousemove " + std::to_string(x) + " " + std::to_string(y); }

// Presses of the button at the point, the first of them one of its own:
// it waits until the toolkit would join it to no earlier press. Waiting
// here paces real time on purpose: the toolkit's rule is one of time.
void Presses(int x, int y, int count, int button, const std::string& before, const std::string& presses,
             const std::string& after) {
    std::lock_guard<std::mutex> hold(PointerLock());
    PointerAccount& account = Account();
    const std::chrono::milliseconds wait = WaitFor(account, x, y, button);
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
    Run(before + At(x, y) + " " + presses + after);
    const PressSeen press{PointerClock::now(), x, y, button};
    for (int i = 0; i < count; ++i) Count(account, press);
}

} // namespace

namespace DesktopPointer {

std::optional<DesktopClickRule> ReadRule(const std::string& configHome) {
    std::string out;
    const std::string command = "XDG_CONFIG_HOME='" + configHome + "' gtk-query-settings 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    // Lines such as "   gtk-double-click-time: 400".
    const auto value = [&out](const std::string& name) -> std::optional<int> {
        const size_t at = out.find(name + ": ");
        if (at == std::string::npos) return std::nullopt;
        return std::atoi(out.c_str() + at + name.size() + 2);
    };
    const std::optional<int> time = value("gtk-double-click-time");
    const std::optional<int> distance = value("gtk-double-click-distance");
    if (!time || !distance || *time <= 0) return std::nullopt;
    return DesktopClickRule{std::chrono::milliseconds(*time), *distance};
}

void Learn(const DesktopClickRule& rule) {
    std::lock_guard<std::mutex> hold(PointerLock());
    Account() = PointerAccount{rule, std::nullopt, std::nullopt};
}

const DesktopClickRule& Rule() { return Account().rule; }

std::chrono::milliseconds WaitBeforeClick(int x, int y, int button) {
    std::lock_guard<std::mutex> hold(PointerLock());
    return std::max(WaitFor(Account(), x, y, button), std::chrono::milliseconds(0));
}

void MoveTo(int x, int y) { Run(At(x, y)); }

void Click(int x, int y, int button, const std::string& held) {
    const std::string before = held.empty() ? "" : "keydown " + held + " ";
    const std::string after = held.empty() ? "" : " keyup " + held;
    Presses(x, y, 1, button, before, "click " + std::to_string(button), after);
}

// The presses 80 ms apart, as a hand makes them: far inside any
// double-click time.
void DoubleClick(int x, int y, int button) { Clicks(x, y, 2, button); }

void Clicks(int x, int y, int count, int button) {
    if (IsWheel(button)) {
        Run(At(x, y) + " click --repeat " + std::to_string(count) + " --delay 80 " + std::to_string(button));
        return;
    }
    Presses(x, y, count, button, "",
            "click --repeat " + std::to_string(count) + " --delay 80 " + std::to_string(button), "");
}

void Press(int x, int y, int button) { Presses(x, y, 1, button, "", "mousedown " + std::to_string(button), ""); }

void Release(int x, int y, int button) { Run(At(x, y) + " mouseup " + std::to_string(button)); }

} // namespace DesktopPointer
