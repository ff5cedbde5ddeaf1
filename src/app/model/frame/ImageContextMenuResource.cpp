#include "ImageContextMenuResource.h"

#include "AdjustmentCommands.h"
#include "CropGeometry.h"
#include "ImageCommandIds.h"
#include "MenuCommandIds.h"

namespace {

using Entry = ContextMenuEntry;

enum : int {
    kZoom200 = kCmdZoom200,
    kZoom25 = kCmdZoom25,
    kSpecifyZoom = kCmdSpecifyZoom,
    kFitToView = kCmdFitToView,
    kZoom100 = kCmdZoom100,
    kZoom50 = kCmdZoom50,
    kThumbnailInfo = kCmdToggleThumbnailInfo,
    kCopy = ID_EDIT_COPY,
    kCopySettings = kCmdCopySettings,
    kPasteSettings = kCmdPasteSettings,
    kPasteSpecial = kCmdPasteSpecial,
    kSave = ID_FILE_SAVE,
    kSaveAs = ID_FILE_SAVE_AS,
    kSaveSelectedAs = kCmdSaveSelectedAs,
    kSaveBalanceFile = kCmdSaveBalanceFile,
    kRename = kCmdRename,
    kSendTo = kCmdSendTo,
    kDelete = kCmdDelete,
    kFirstCropRatio = CropGeometry::kFirstCropCommand,
    kFirstLook = 45000,
};

Entry Item(int command, const char* text) { return {Entry::kItem, command, text, {}}; }
Entry Check(int command, const char* text) { return {Entry::kCheckItem, command, text, {}}; }
Entry Separator() { return {Entry::kSeparator, 0, {}, {}}; }
Entry Submenu(const char* text, std::vector<Entry> items) { return {Entry::kSubmenu, 0, text, std::move(items)}; }

// What both menus carry after their view and tool entries.
void AppendImageEntries(std::vector<Entry>& menu, bool checkedTags) {
    using A = AdjustmentCommands;
    menu.push_back(Submenu(
        "&Rotate", {Item(kCmdRotateCw, "90\u00b0 C&W\tCtrl+R"), Item(kCmdRotateCcw, "90\u00b0 &CCW\tCtrl+Shift+R")}));
    menu.push_back(Separator());
    menu.push_back(Item(A::kExposureCompensation, "&Exposure Compensation..."));
    menu.push_back(Item(A::kExposureAndTone, "Exposure and T&one..."));
    menu.push_back(Item(kCmdAutoExposure, "Auto E&xposure Adjustment"));
    menu.push_back(Separator());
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
    menu.push_back(Submenu("Loo&k", {Item(kFirstLook, " ")}));
    menu.push_back(Item(A::kNoiseReduction, "&Noise Reduction...\tCtrl+J"));
    menu.push_back(Item(A::kSharpening, "&Sharpening...\tCtrl+Shift+Y"));
    menu.push_back(
        Submenu("Crop Aspect Rati&o",
                {Check(kFirstCropRatio + 0, "&Freeform"), Check(kFirstCropRatio + 1, "&Square"),
                 Check(kFirstCropRatio + 2, "&2 X 3 Landscape"), Check(kFirstCropRatio + 3, "&3 X 2 Portrait"),
                 Check(kFirstCropRatio + 4, "&4 X 5 Landscape"), Check(kFirstCropRatio + 5, "&5 X 4 Portrait"),
                 Check(kFirstCropRatio + 6, "5 X &7 Landscape"), Check(kFirstCropRatio + 7, "&7 X 5 Portrait"),
                 Check(kFirstCropRatio + CropGeometry::kCustom, "&Other...")}));
    menu.push_back(Separator());
    menu.push_back(Item(kCmdOriginalSettings, "&Use Original Camera Settings\tCtrl+U"));
    menu.push_back(Item(kCmdAutoScene, "&Auto Scene Balance && Exposure Adjustment\tCtrl+T"));
    menu.push_back(Separator());
    menu.push_back(Item(kCopy, "&Copy\tCtrl+C"));
    menu.push_back(Item(kCopySettings, "Copy &Settings\tCtrl+Shift+C"));
    menu.push_back(Item(kPasteSettings, "&Paste Settings\tCtrl+Shift+V"));
    menu.push_back(Item(kPasteSpecial, "Paste Sp&ecial..."));
    menu.push_back(Separator());
}

std::vector<Entry> PreviewMenu() {
    std::vector<Entry> menu;
    menu.push_back(
        Submenu("&View", {Check(kZoom25, "25%"), Check(kZoom50, "50%"), Check(kZoom100, "100%"),
                          Check(kZoom200, "200%"), Item(kFitToView, "&Fit to View"), Item(kSpecifyZoom, "&Other...")}));
    menu.push_back(Submenu("&Tools", {Check(kCmdSelectTool, "&Select"), Check(kCmdCropTool, "&Crop"),
                                      Check(kCmdClickBalanceTool, "Click &Balance")}));
    AppendImageEntries(menu, true);
    menu.push_back(Item(kSave, "&Save\tCtrl+S"));
    menu.push_back(Item(kSaveAs, "Save &As..."));
    menu.push_back(Item(kSaveBalanceFile, "Save Balance &File..."));
    menu.push_back(Item(kRename, "Re&name Image..."));
    menu.push_back(Item(kSendTo, "Send to Image E&ditor"));
    return menu;
}

std::vector<Entry> SheetMenu() {
    std::vector<Entry> menu;
    menu.push_back(Submenu("&View", {Check(kZoom50, "&50%"), Check(kZoom100, "&100%"), Check(kZoom200, "&200%"),
                                     Check(kThumbnailInfo, "Thumbnail &Info")}));
    menu.push_back(
        Submenu("&Tools", {Check(kCmdSelectTool, "&Selection Tool"), Check(kCmdCropTool, "C&rop Tool"),
                           Check(kCmdClickBalanceTool, "Click &Balance Tool"), Check(kCmdCloseUpTool, "Close-&Up Tool"),
                           Check(kCmdHandTool, "Scrolling &Hand Tool")}));
    AppendImageEntries(menu, false);
    menu.push_back(Item(kSaveSelectedAs, "Save Se&lected As..."));
    menu.push_back(Item(kSaveBalanceFile, "Save Balance &File..."));
    menu.push_back(Item(kRename, "Re&name..."));
    menu.push_back(Item(kSendTo, "S&end To"));
    menu.push_back(Separator());
    menu.push_back(Item(kDelete, "&Delete\tDelete"));
    return menu;
}

} // namespace

const std::vector<ContextMenuEntry>& ImageContextMenuResource(int resource) {
    static const std::vector<Entry> sheet = SheetMenu();
    static const std::vector<Entry> preview = PreviewMenu();
    static const std::vector<Entry> none;
    return resource == kSheetContextMenu ? sheet : resource == kPreviewContextMenu ? preview : none;
}
