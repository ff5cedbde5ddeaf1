/*
 * Converts between stored settings and the values the main frame works with, and computes status
 * pane widths and tooltip texts. Nothing changes between calls except the settings themselves: a
 * load or save creates its own profile object, and the pane lists are constant. StatusPaneSamples
 * follows the order of StatusIndicators, and its caller must match widths to panes in that same
 * order. ToolTipFor tries TranslatedToolTip first and falls back to the untranslated text, and
 * both cut through CutToolTip.
 */
#include "MainFrameLayout.h"

#include "LocalizedStrings.h"
#include "LocalizedText.h"
#include "ProfileItem.h"
#include "ProfileItemManager.h"
#include "ResizableBarGeometry.h"
#include "StringIds.h"
#include "StringResources.h"
#include "TextSubstitution.h"
#include "WindowPlacementProfile.h"

namespace {

// Counted in characters, not bytes: 79 characters of UTF-8 can take up to 316 bytes.
constexpr size_t kToolTipCharacters = 79;

// One table serves both directions, DockBarIdOf and DockSideOf, so the two cannot disagree about a
// side.
struct SideId {
    DockSide side;
    int id;
};
// In the order a docked toolbar's alignment is tested.
constexpr SideId kDockBars[] = {{DockSide::kTop, ResizableBarGeometry::kDockTop},
                                {DockSide::kBottom, ResizableBarGeometry::kDockBottom},
                                {DockSide::kLeft, ResizableBarGeometry::kDockLeft},
                                {DockSide::kRight, ResizableBarGeometry::kDockRight}};

// Untranslated, the section name does not change with the user's language, so restore and save
// keep meeting in the same section.
std::string MainFramePositionSection() { return LoadUntranslatedString(IDS_SECTION_MAINFRAME_POSITION); }

} // namespace

int DockBarIdOf(DockSide side) {
    for (const SideId& s : kDockBars)
        if (s.side == side) return s.id;
    return 0;
}

DockSide DockSideOf(int dockBarId) {
    for (const SideId& s : kDockBars)
        if (s.id == dockBarId) return s.side;
    return DockSide::kNone;
}

// Each bar sits 25 further right and down than the one before. A width of 1920 gives (1620, 100),
// (1645, 125) and (1670, 150).
FloatingBarPositions FloatingBarPositionsFor(int w) { return {{w - 300, 100}, {w - 275, 125}, {w - 250, 150}}; }

ToolbarDocking LoadToolbarDocking() {
    ProfileItemManager items;
    ToolbarDocking docking;
    // The items hold plain numbers: a non-zero floating value counts as floating, and a side
    // number that names no dock bar becomes kNone.
    int floating = 0, side = 0;
    items.GetInt(PI_TOOLBAR_IS_FLOATING, floating);
    items.GetInt(PI_TOOLBAR_FRAME_SIDE, side);
    items.GetRect(PI_TOOLBAR_POSITION, docking.rect);
    docking.floating = floating != 0;
    docking.side = DockSideOf(side);
    return docking;
}

void SaveToolbarDocking(const ToolbarDocking& docking) {
    ProfileItemManager items;
    items.SetInt(PI_TOOLBAR_IS_FLOATING, docking.floating ? 1 : 0);
    // While the toolbar floats, the stored position and side are left alone, so the last docked
    // place survives.
    if (docking.floating) return;
    items.SetRect(PI_TOOLBAR_POSITION, docking.rect.left, docking.rect.top, docking.rect.right, docking.rect.bottom);
    items.SetInt(PI_TOOLBAR_FRAME_SIDE, DockBarIdOf(docking.side));
}

IntRect LoadCloseUpCascadeOrigin() {
    IntRect origin;
    ProfileItemManager().GetRect(PI_CLOSEUP_POSITION, origin);
    return origin;
}

void SaveCloseUpCascadeOrigin(const IntRect& origin) {
    // For example 10, 20, 110, 220 is stored as 10, 20, 111, 221.
    ProfileItemManager().SetRect(PI_CLOSEUP_POSITION, origin.left, origin.top, origin.right + 1, origin.bottom + 1);
}

bool RestoreMainFramePlacement(WindowPlacementTarget& frame) {
    WindowPlacementProfile placement;
    return placement.RestoreTo(MainFramePositionSection(), frame);
}

void SaveMainFramePlacement(WindowPlacementTarget& frame) {
    WindowPlacementProfile placement;
    placement.SaveFrom(MainFramePositionSection(), frame);
}

const std::vector<int>& StatusIndicators() {
    static const std::vector<int> indicators{0, kStatusPaneZoom, kStatusPaneInfo, kStatusPanePosition,
                                             kStatusPaneColour};
    return indicators;
}

const std::vector<int>& ClearedStatusPanes() {
    static const std::vector<int> panes{kStatusPanePosition, kStatusPaneColour, kStatusPaneInfo, kStatusPaneZoom};
    return panes;
}

std::vector<std::vector<std::string>> StatusPaneSamples() {
    // Four digits, as the counts pane's sample has; 8 is the widest digit
    // of most fonts.
    constexpr int kWidestCount = 8888;
    std::vector<std::vector<std::string>> samples;
    // Starts at 1 to skip the message pane, so samples[0] belongs to the zoom pane. The result has
    // four lists, and the info pane's holds three texts.
    for (size_t i = 1; i < StatusIndicators().size(); ++i) {
        const int pane = StatusIndicators()[i];
        samples.push_back({LoadResourceString(pane)});
        if (pane == kStatusPaneInfo) {
            samples.back().push_back(
                SubstituteNumbers(LoadTranslatedString(IDS_SHEET_COUNTS), {kWidestCount, kWidestCount}));
            samples.back().push_back(SubstituteNumbers(LoadTranslatedString(IDS_SHEET_COUNTS_NOT_SHOWN),
                                                       {kWidestCount, kWidestCount, kWidestCount}));
        }
    }
    return samples;
}

std::vector<int> StatusPaneWidths(int room, const std::vector<int>& dataWidths) {
    // Summed in long long, so large widths cannot overflow on the way. With data widths 60, 100,
    // 80 and 120, a room of 500 leaves 140 and the message pane gets -1; a room of 370 leaves 10,
    // so it gets 16 and the panes end 6 past the edge.
    long long left = room;
    for (int width : dataWidths) left -= width;
    std::vector<int> widths{left >= kMinMessagePane ? -1 : kMinMessagePane};
    widths.insert(widths.end(), dataWidths.begin(), dataWidths.end());
    return widths;
}

std::string CutToolTip(const std::string& text) {
    size_t characters = 0;
    // The cut falls where the 80th character starts, so the 79th keeps its bytes. A text of 100
    // two-byte letters is cut at byte 158.
    for (size_t i = 0; i < text.size(); ++i) {
        // A byte that does not continue a character starts one.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++characters > kToolTipCharacters)
            return text.substr(0, i);
    }
    return text;
}

bool TranslatedToolTip(int command, std::string& out) {
    const std::string resource = LoadUntranslatedString(command);
    const size_t newline = resource.find('\n');
    const std::string tip = newline == std::string::npos ? resource : resource.substr(newline + 1);
    std::string translated;
    // An empty tip, as from a resource that ends in its newline, counts as untranslated. On false,
    // out keeps what the caller had in it.
    if (tip.empty() || !NimbalCore::GetLocalizedString(tip, translated)) return false;
    out = CutToolTip(translated);
    return true;
}

std::string ToolTipFor(int command) {
    std::string tip;
    if (TranslatedToolTip(command, tip)) return tip;
    const std::string resource = LoadUntranslatedString(command);
    const size_t newline = resource.find('\n');
    return CutToolTip(newline == std::string::npos ? resource : resource.substr(newline + 1));
}

std::string TranslatedPrompt(int command) {
    const std::string resource = LoadUntranslatedString(command);
    // Without a newline find gives npos, and substr then takes the whole resource.
    return TranslateString(resource.substr(0, resource.find('\n')));
}
