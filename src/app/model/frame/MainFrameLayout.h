#pragma once
// The main frame's fixed layout rules: where the three dialog bars float,
// the dock bar ids of the toolbar's side, the status panes, the close-up
// cascade origin and the tooltips.
#include "IntPoint.h"
#include "IntRect.h"
#include "WindowPlacementTarget.h"

#include <string>
#include <vector>

// The toolbar's dock side as settings item 23 keeps it.
enum class DockSide { kTop, kBottom, kLeft, kRight, kNone };
int DockBarIdOf(DockSide side);     // the ResizableBarGeometry dock bar of the side, 0 for none
DockSide DockSideOf(int dockBarId); // anything else: kNone

// The floating positions of Image Info, Image Controls and Output Histogram
// for a screen of full width w: (w - 300, 100), (w - 275, 125), (w - 250, 150).
struct FloatingBarPositions {
    IntPoint imageInfo, imageControls, outputHistogram;
};
FloatingBarPositions FloatingBarPositionsFor(int screenWidth);

// The toolbar's docking as items 23-25 keep it.
struct ToolbarDocking {
    bool floating = false;          // item 24
    DockSide side = DockSide::kTop; // item 23
    IntRect rect;                   // item 25
};
ToolbarDocking LoadToolbarDocking();
// Item 24; when not floating, items 25 and 23 too.
void SaveToolbarDocking(const ToolbarDocking& docking);

// Item 36 (its default from the screen), and its write at close with right
// and bottom one further.
IntRect LoadCloseUpCascadeOrigin();
void SaveCloseUpCascadeOrigin(const IntRect& origin);

// "MainFrame Position": restore (a minimised placement comes back normal,
// one off the screen is ignored: false) and save.
bool RestoreMainFramePlacement(WindowPlacementTarget& frame);
void SaveMainFramePlacement(WindowPlacementTarget& frame);

// The status bar's data panes: the colour under the cursor (or a crop's
// size, or a slide's detail), the cursor position, the third pane (the
// preview's quality, the sheet's counts) and the zoom.
enum StatusPane : int {
    kStatusPaneColour = 59143,
    kStatusPanePosition = 59144,
    kStatusPaneInfo = 59145,
    kStatusPaneZoom = 59149,
};

// The status bar's indicators in order (0 is the message pane) and the data
// panes that ClearStatusPanes empties, in its order.
const std::vector<int>& StatusIndicators();   // 0, zoom, info, position, colour
const std::vector<int>& ClearedStatusPanes(); // position, colour, info, zoom

// The texts each data pane must hold whole, in the order of
// StatusIndicators after the message pane: the pane's sample, and for the
// counts pane also both of its forms (the longer one counts the files no
// kind could open) in the user's language, each count four digits wide as
// the sample has it.
std::vector<std::vector<std::string>> StatusPaneSamples();

// The status panes' widths in the toolkit's terms (-1: the room the others
// leave) for panes that share `room` pixels: the message pane takes what the
// data panes leave while that is at least kMinMessagePane; on a narrower bar
// it keeps kMinMessagePane and the data panes run past the right edge, so
// that no pane ever gets a negative width.
constexpr int kMinMessagePane = 16;
std::vector<int> StatusPaneWidths(int room, const std::vector<int>& dataWidths);

// The tooltip of a command: the part of its string resource after the first
// newline (the whole when none), translated, cut to 79 characters (at a
// character boundary); false when the table has no translation (the
// toolkit's own tooltip then stays).
bool TranslatedToolTip(int command, std::string& out);
// The tooltip a button of the command shows: the translated one, else the
// untranslated part after the first newline (the whole when none), cut the
// same way; empty when the table has no text for the command.
std::string ToolTipFor(int command);
// The prompt for the status bar: the part before the first newline,
// translated.
std::string TranslatedPrompt(int command);
// The first 79 characters (UTF-8 code points) of the text.
std::string CutToolTip(const std::string& text);
