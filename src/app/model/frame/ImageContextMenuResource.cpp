/*
 * Builds the entry trees of two popup menus in code and hands them out by resource number. A menu
 * function puts its own view and tool submenus first, lets AppendImageEntries add the shared
 * middle block, then adds its own closing entries. Both trees are built together on the first
 * request and stay unchanged, so callers share them by const reference.
 */
#include "ImageContextMenuResource.h"

#include "AdjustmentCommands.h"
#include "CropGeometry.h"
#include "ImageContextMenu.h"
#include "ImageCommandIds.h"
#include "MenuCommandIds.h"

namespace {

using Entry = ContextMenuEntry;

// The braces fill ContextMenuEntry by position: kind, command, text, items. Reordering the
// struct's members means changing these four helpers with it.
Entry Item(int command, const char* text) { return {Entry::kItem, command, text, {}}; }
Entry Check(int command, const char* text) { return {Entry::kCheckItem, command, text, {}}; }
Entry Separator() { return {Entry::kSeparator, 0, {}, {}}; }
// Takes the list by value and moves it into the entry, so the nested entries are not copied once
// more. The submenu's own command is 0; commands sit on its items.
Entry Submenu(const char* text, std::vector<Entry> items) { return {Entry::kSubmenu, 0, text, std::move(items)}; }

// What both menus carry after their view and tool entries.
void AppendImageEntries(std::vector<Entry>& menu, bool checkedTags) {
    using A = AdjustmentCommands;
    // In these texts & marks the letter that picks the entry from the keyboard, and what follows
    // \t is shown as its shortcut. The text binds no key, so a changed shortcut must be changed
    // here as well as where it is handled.
    menu.push_back(Submenu(
        "&Rotate", {Item(kCmdRotateCw, "90\u00b0 C&W\tCtrl+R"), Item(kCmdRotateCcw, "90\u00b0 &CCW\tCtrl+Shift+R")}));
    menu.push_back(Separator());
    menu.push_back(Item(A::kExposureCompensation, "&Exposure Compensation..."));
    menu.push_back(Item(A::kExposureAndTone, "Exposure and T&one..."));
    menu.push_back(Item(kCmdAutoExposure, "Auto E&xposure Adjustment"));
    menu.push_back(Separator());
    // The preview asks for check items here and the sheet for plain ones. Command and text are the
    // same in both branches, so an edit to one belongs in the other too.
    menu.push_back(checkedTags ? Check(kCmdTag, "&Tag\tCtrl+F") : Item(kCmdTag, "&Tag\tCtrl+F"));
    menu.push_back(checkedTags ? Check(kCmdUntag, "Unta&g\tCtrl+G") : Item(kCmdUntag, "Unta&g\tCtrl+G"));
    menu.push_back(Item(kCmdIptc, "IPTC / &Job Tracker..."));
    menu.push_back(Separator());
    menu.push_back(Submenu("&Balance", {Check(kCmdBalancePreset, "&Preset"), Check(kCmdBalanceClick, "&Click"),
                                        Check(kCmdBalanceCustom, "C&ustom"), Check(kCmdBalanceAuto, "&Auto")}));
    menu.push_back(Item(A::kWhitePoint, "&White Point..."));
    menu.push_back(Item(A::kColorBalance, "Color Balan&ce..."));
    menu.push_back(Item(A::kLensOptimization, "Lens O&ptimization..."));
    menu.push_back(
        Submenu("&Lighting", {Check(kCmdLightingDaylight, "&Daylight"), Check(kCmdLightingTungsten, "&Tungsten"),
                              Check(kCmdLightingFluorescent, "&Fluorescent"), Check(kCmdLightingFlash, "F&lash")}));
    // Filled with the image's looks each time the menu opens.
    menu.push_back(Submenu("Loo&k", {Item(kFirstLookCommand, " ")}));
    menu.push_back(Item(A::kNoiseReduction, "&Noise Reduction...\tCtrl+J"));
    menu.push_back(Item(A::kSharpening, "&Sharpening...\tCtrl+Shift+Y"));
    // The ids are counted up from kFirstCropCommand, so offset 3 is 3 X 2 Portrait. The order here
    // must agree with CropGeometry's numbering, or a click would pick another ratio; the last
    // entry takes its offset from kCustom.
    menu.push_back(
        Submenu("Crop Aspect Rati&o", {Check(CropGeometry::kFirstCropCommand + 0, "&Freeform"),
                                       Check(CropGeometry::kFirstCropCommand + 1, "&Square"),
                                       Check(CropGeometry::kFirstCropCommand + 2, "&2 X 3 Landscape"),
                                       Check(CropGeometry::kFirstCropCommand + 3, "&3 X 2 Portrait"),
                                       Check(CropGeometry::kFirstCropCommand + 4, "&4 X 5 Landscape"),
                                       Check(CropGeometry::kFirstCropCommand + 5, "&5 X 4 Portrait"),
                                       Check(CropGeometry::kFirstCropCommand + 6, "5 X &7 Landscape"),
                                       Check(CropGeometry::kFirstCropCommand + 7, "&7 X 5 Portrait"),
                                       Check(CropGeometry::kFirstCropCommand + CropGeometry::kCustom, "&Other...")}));
    menu.push_back(Separator());
    menu.push_back(Item(kCmdOriginalSettings, "&Use Original Camera Settings\tCtrl+U"));
    // The doubled && shows as one ampersand, while the single & before Auto marks the access
    // letter.
    menu.push_back(Item(kCmdAutoScene, "&Auto Scene Balance && Exposure Adjustment\tCtrl+T"));
    menu.push_back(Separator());
    menu.push_back(Item(ID_EDIT_COPY, "&Copy\tCtrl+C"));
    menu.push_back(Item(kCmdCopySettings, "Copy &Settings\tCtrl+Shift+C"));
    menu.push_back(Item(kCmdPasteSettings, "&Paste Settings\tCtrl+Shift+V"));
    menu.push_back(Item(kCmdPasteSpecial, "Paste Sp&ecial..."));
    // The shared block closes with a separator, so both callers go straight on with their save
    // entries and need none of their own.
    menu.push_back(Separator());
}

std::vector<Entry> PreviewMenu() {
    std::vector<Entry> menu;
    menu.push_back(Submenu("&View", {Check(kCmdZoom25, "25%"), Check(kCmdZoom50, "50%"), Check(kCmdZoom100, "100%"),
                                     Check(kCmdZoom200, "200%"), Item(kCmdFitToView, "&Fit to View"),
                                     Item(kCmdSpecifyZoom, "&Other...")}));
    // Three of the five tools that MainFrameState::IsTool accepts; the close-up and hand tools are
    // offered by the sheet alone.
    menu.push_back(Submenu("&Tools", {Check(kCmdSelectTool, "&Select"), Check(kCmdCropTool, "&Crop"),
                                      Check(kCmdClickBalanceTool, "Click &Balance")}));
    AppendImageEntries(menu, true);
    menu.push_back(Item(ID_FILE_SAVE, "&Save\tCtrl+S"));
    menu.push_back(Item(ID_FILE_SAVE_AS, "Save &As..."));
    menu.push_back(Item(kCmdSaveBalanceFile, "Save Balance &File..."));
    menu.push_back(Item(kCmdRename, "Re&name Image..."));
    menu.push_back(Item(kCmdSendTo, "Send to Image E&ditor"));
    return menu;
}

std::vector<Entry> SheetMenu() {
    std::vector<Entry> menu;
    // Unlike the preview's View submenu, this one has no 25% step and no fitting or free zoom, and
    // it adds a check item for the thumbnail info.
    menu.push_back(Submenu("&View", {Check(kCmdZoom50, "&50%"), Check(kCmdZoom100, "&100%"),
                                     Check(kCmdZoom200, "&200%"), Check(kCmdToggleThumbnailInfo, "Thumbnail &Info")}));
    menu.push_back(
        Submenu("&Tools", {Check(kCmdSelectTool, "&Selection Tool"), Check(kCmdCropTool, "C&rop Tool"),
                           Check(kCmdClickBalanceTool, "Click &Balance Tool"), Check(kCmdCloseUpTool, "Close-&Up Tool"),
                           Check(kCmdHandTool, "Scrolling &Hand Tool")}));
    AppendImageEntries(menu, false);
    menu.push_back(Item(kCmdSaveSelectedAs, "Save Se&lected As..."));
    menu.push_back(Item(kCmdSaveBalanceFile, "Save Balance &File..."));
    menu.push_back(Item(kCmdRename, "Re&name..."));
    menu.push_back(Item(kCmdSendTo, "S&end To"));
    menu.push_back(Separator());
    menu.push_back(Item(kCmdDelete, "&Delete\tDelete"));
    return menu;
}

} // namespace

const std::vector<ContextMenuEntry>& ImageContextMenuResource(int resource) {
    static const std::vector<Entry> sheet = SheetMenu();
    static const std::vector<Entry> preview = PreviewMenu();
    // An empty list that lives as long as the others, so an unknown number still gets a valid
    // reference.
    static const std::vector<Entry> none;
    // The three operands have the same const type, so the result refers to one of the static lists
    // and not to a temporary copy. 194 gives sheet, 195 gives preview, and 0 or 196 gives none.
    return resource == kSheetContextMenu ? sheet : resource == kPreviewContextMenu ? preview : none;
}
