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
#include <optional>
#include <string>

namespace DesktopPointer {

// The rule on the display of DISPLAY, with the settings folder a program
// started with that XDG_CONFIG_HOME reads; nothing when the toolkit's
// settings could not be read (gtk-query-settings, package libgtk-3-bin).
std::optional<MultiClickRule> ReadRule(const std::string& configHome);
// The rule the presses keep from now on; the account of earlier presses
// (on another display) is dropped.
void Learn(const MultiClickRule& rule);
const MultiClickRule& Rule();

// How long a press of the button at the point must wait to start a click
// of its own, by the account of the presses made so far.
std::chrono::milliseconds WaitBeforeClick(int x, int y, int button = 1);

void MoveTo(int x, int y);
// A click of the button at the point, with the keys named held over it
// ("ctrl", "shift+ctrl"; xdotool's names).
void Click(int x, int y, int button = 1, const std::string& held = "");
// Two presses in quick succession at the point, read as one double-click.
void DoubleClick(int x, int y, int button = 1);
// So many presses in quick succession at the point (a click, a double- or
// a triple-click; the wheel's buttons scroll).
void Clicks(int x, int y, int count, int button = 1);
// The button pressed at the point and held, and let go (a drag between).
void Press(int x, int y, int button = 1);
void Release(int x, int y, int button = 1);

} // namespace DesktopPointer
