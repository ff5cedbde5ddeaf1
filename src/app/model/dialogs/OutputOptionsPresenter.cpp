/*
 * Runs the output options dialog, with the members as a working copy between the profile and the
 * controls. InitDialog fills the members from the profile and shows them. While the user edits,
 * the change handlers read the controls back, recompute the sizes that depend on the edited one
 * and write everything out again. OnOK reads once more with the range checks on and only then
 * saves. Pixel and print sizes are tied by the resolution, width and height by aspectRatio.
 */
#include "OutputOptionsPresenter.h"

#include "CLocaleText.h"
#include "ColorEngine.h"
#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "ProfileItemManager.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "WorkingSpaceOutputMode.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// Truncation toward zero into an int; NaN gives 0 and values beyond the
// range give its ends (typing can produce both while a field is half done).
int ToInt(double x) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(x)) return 0;
    if (x >= double(INT_MAX)) return INT_MAX;
    if (x <= double(INT_MIN)) return INT_MIN;
    return int(x);
}

// A size over a resolution; no size at all over none.
double Over(double size, int resolution) { return resolution == 0 ? 0.0 : size / resolution; }

// Takes a whole decimal number and nothing after it: "12" passes, "12.5" and "12x" do not. On
// failure value keeps what it had.
bool ParseInt(const std::string& text, int& value) {
    const std::string t = TrimBlanks(text);
    if (t.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v > INT_MAX || v < INT_MIN) return false;
    value = int(v);
    return true;
}

bool ParseDouble(const std::string& text, double& value) {
    const std::string t = TrimBlanks(text);
    if (t.empty()) return false;
    double v = 0;
    // Catches anything after the number: "2.5" fills one field, "2.5x" fills two and is refused.
    // The isfinite check turns away "inf" and "nan", which %lf reads as numbers.
    char tail = 0;
    // The program's numbers use the point whatever the user's locale.
    if (ScanCLocale(t, "%lf%c", &v, &tail) != 1 || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Fifteen significant digits hide the binary remainder of a decimal value: 0.1 + 0.2 shows as 0.3.
std::string ShowDouble(double v) { return FormatCLocale("%.*g", 15, v); }

std::string Replace2(std::string text, const std::string& a, const std::string& b) {
    size_t at = text.find("%s");
    if (at != std::string::npos) {
        text.replace(at, 2, a);
        // The search goes on behind the inserted text, so a "%s" within a is not taken for the
        // second place.
        at = text.find("%s", at + a.size());
        if (at != std::string::npos) text.replace(at, 2, b);
    }
    return text;
}

void Message(int id) {
    MessageBoxService::Current().Show(LoadTranslatedString(id), LoadTranslatedString(IDS_APP_TITLE),
                                      MessageBoxService::kOk);
}

// A button's place here is the resizeMode number that is saved, 0 being percent; changing the
// order changes what saved settings mean.
constexpr int kModeButtons[] = {kOptModePercent, kOptModeFill, kOptModeFitTrim, kOptModeFitFill};
constexpr int kSizeFields[] = {
    kOptPixelsColumn,        kOptPrintSizeColumn, kOptWidthRow,        kOptPixelWidth,   kOptPrintWidth,
    kOptWidthPixelsLabel,    kOptHeightRow,       kOptPixelHeight,     kOptPrintHeight,  kOptHeightPixelsLabel,
    kOptMaintainProportions, kOptInchLabelWidth,  kOptInchLabelHeight, kOptCmLabelWidth, kOptCmLabelHeight};
// These groups are disabled as a whole when the dialog opens for one format, so a new control of a
// group belongs in its list.
constexpr int kJpegGroup[] = {kOptJpegGroup,  kOptJpegQualityLabel, kOptJpegBest,
                              kOptJpegBetter, kOptJpegGood,         kOptEmbedJpeg};
constexpr int kSendToGroup[] = {kOptSendToGroup, kOptSendToText, kOptSendToFolder, kOptChooseFolder};
constexpr int kTiffGroup[] = {kOptTiffGroup, kOptImageDataLabel, kOptLinearMode, kOptRenderToWorkingSpace,
                              kOptBitsLabel, kOpt8Bit,           kOpt16Bit,      kOptRenderGps,
                              kOptEmbedTiff};

// A radio group's index: the first ticked button, -1 for none.
int RadioIndex(DialogView& view, const int* ids, int n) {
    for (int i = 0; i < n; ++i)
        if (view.GetCheck(ids[i])) return i;
    return -1;
}

// An index outside the group, such as RadioIndex's -1, leaves all its buttons unticked.
void SetRadio(DialogView& view, const int* ids, int n, int index) {
    for (int i = 0; i < n; ++i) view.SetCheck(ids[i], i == index ? 1 : 0);
}

constexpr int kOutputModeButtons[] = {kOptLinearMode, kOptRenderToWorkingSpace};
constexpr int kBitsButtons[] = {kOpt8Bit, kOpt16Bit};
constexpr int kQualityButtons[] = {kOptJpegBest, kOptJpegBetter, kOptJpegGood};

} // namespace

OutputOptionsPresenter::OutputOptionsPresenter(DialogView& view) : view_(view) {}

// Cuts toward zero to three decimals: 1000 pixels at 300 give 3.3333..., kept as 3.333.
double OutputOptionsPresenter::Trunc3(double x) { return std::trunc(x * 1000.0) * 0.001; }

// Reads the controls in a fixed order and stops at the first field it refuses, after a message and
// with the focus on that field. Members read before it already hold the new values, those after it
// still the old ones. The working space list is not read here; OnOK does that.
bool OutputOptionsPresenter::ReadControls() {
    auto readInt = [&](int id, int& value, int low, int high) {
        int v = 0;
        if (!ParseInt(view_.GetItemText(id), v)) {
            Message(IDS_ENTER_INTEGER);
            view_.FocusItem(id);
            return false;
        }
        // Stored before the range check, so a number out of range still reaches the member; text
        // that is no number leaves the member alone.
        value = v;
        if (validateRanges && (v < low || v > high)) {
            MessageBoxService::Current().Show(Replace2(LoadTranslatedString(IDS_ENTER_INTEGER_BETWEEN),
                                                       FormatCLocale("%d", low), FormatCLocale("%d", high)),
                                              LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk);
            view_.FocusItem(id);
            return false;
        }
        return true;
    };
    auto readDouble = [&](int id, double& value, double low, double high) {
        double v = 0;
        if (!ParseDouble(view_.GetItemText(id), v)) {
            Message(IDS_ENTER_NUMBER);
            view_.FocusItem(id);
            return false;
        }
        value = v;
        if (validateRanges && (v < low || v > high)) {
            MessageBoxService::Current().Show(
                Replace2(LoadTranslatedString(IDS_ENTER_NUMBER_BETWEEN), ShowDouble(low), ShowDouble(high)),
                LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk);
            view_.FocusItem(id);
            return false;
        }
        return true;
    };
    using Opts = NimbalCore::ExportSizeOptions;
    if (!readInt(kOptResolution, resolution, Opts::kMinResolution, Opts::kMaxResolution)) return false;
    renderGps = view_.GetCheck(kOptRenderGps);
    units = view_.GetListSelection(kOptUnits);
    // The buttons stand in the order of the modes' numbers.
    outputMode = static_cast<WorkingSpaceOutputMode>(RadioIndex(view_, kOutputModeButtons, 2));
    bitsPerChannel = RadioIndex(view_, kBitsButtons, 2);
    if (!readInt(kOptPixelHeight, pixelHeight, Opts::kMinPixels, Opts::kMaxPixels)) return false;
    if (!readInt(kOptPixelWidth, pixelWidth, Opts::kMinPixels, Opts::kMaxPixels)) return false;
    resizeMode = RadioIndex(view_, kModeButtons, 4);
    if (!readDouble(kOptPrintHeight, printHeight, 0.1, 99.999)) return false;
    if (!readDouble(kOptPrintWidth, printWidth, 0.1, 99.999)) return false;
    if (!readInt(kOptPercent, percent, Opts::kMinPercent, Opts::kMaxPercent)) return false;
    sendToFolder = view_.GetItemText(kOptSendToFolder);
    resizeEnabled = view_.GetCheck(kOptResizeEnable);
    maintainProportions = view_.GetCheck(kOptMaintainProportions);
    jpegQuality = RadioIndex(view_, kQualityButtons, 3);
    embedTiff = view_.GetCheck(kOptEmbedTiff);
    embedJpeg = view_.GetCheck(kOptEmbedJpeg);
    return true;
}

// Writes the same members ReadControls reads. A control added to only one of the two would lose
// the user's edit, or show an old value, at the next recalculation.
void OutputOptionsPresenter::WriteControls() {
    view_.SetItemText(kOptResolution, FormatCLocale("%d", resolution));
    view_.SetCheck(kOptRenderGps, renderGps ? 1 : 0);
    view_.SetListSelection(kOptUnits, units);
    SetRadio(view_, kOutputModeButtons, 2, static_cast<int>(outputMode));
    SetRadio(view_, kBitsButtons, 2, bitsPerChannel);
    view_.SetItemText(kOptPixelHeight, FormatCLocale("%d", pixelHeight));
    view_.SetItemText(kOptPixelWidth, FormatCLocale("%d", pixelWidth));
    SetRadio(view_, kModeButtons, 4, resizeMode);
    view_.SetItemText(kOptPrintHeight, ShowDouble(printHeight));
    view_.SetItemText(kOptPrintWidth, ShowDouble(printWidth));
    view_.SetItemText(kOptPercent, FormatCLocale("%d", percent));
    view_.SetItemText(kOptSendToFolder, sendToFolder);
    view_.SetCheck(kOptResizeEnable, resizeEnabled ? 1 : 0);
    view_.SetCheck(kOptMaintainProportions, maintainProportions ? 1 : 0);
    SetRadio(view_, kQualityButtons, 3, jpegQuality);
    view_.SetCheck(kOptEmbedTiff, embedTiff ? 1 : 0);
    view_.SetCheck(kOptEmbedJpeg, embedJpeg ? 1 : 0);
}

void OutputOptionsPresenter::ShowUnitLabels(bool inches) {
    view_.ShowItem(kOptInchLabelWidth, inches);
    view_.ShowItem(kOptInchLabelHeight, inches);
    view_.ShowItem(kOptCmLabelWidth, !inches);
    view_.ShowItem(kOptCmLabelHeight, !inches);
}

void OutputOptionsPresenter::InitDialog() {
    ProfileItemManager pm;
    pm.GetString(PI_SEND_TO_FOLDER, sendToFolder);
    // Without a folder of its own, the send-to field starts with the last Save As folder.
    if (sendToFolder.empty()) pm.GetString(PI_LAST_FILE_SAVE_AS_PATH, sendToFolder);

    pm.GetExportSizeSettings(sizeOptions);
    // A saved mode outside 1 to 3 falls back to 0, percent.
    resizeMode = sizeOptions.resizeMode >= 1 && sizeOptions.resizeMode <= 3 ? sizeOptions.resizeMode : 0;
    percent = sizeOptions.percent;
    resizeEnabled = sizeOptions.resizeEnabled ? 1 : 0;
    maintainProportions = sizeOptions.keepProportions ? 1 : 0;

    pm.GetInt(PI_TIFF_16_BIT, bitsPerChannel);
    pm.GetInt(PI_TIFF_RENDER_GPS, renderGps);
    resolution = sizeOptions.resolution;
    units = sizeOptions.units;
    pixelHeight = sizeOptions.pixelHeight;
    pixelWidth = sizeOptions.pixelWidth;
    // Width over height: 3000 by 2000 gives 1.5. A height of zero leaves the ratio as it was.
    if (pixelHeight != 0) aspectRatio = double(pixelWidth) / pixelHeight;

    pm.GetInt(PI_JPEG_IMAGE_QUALITY, jpegQuality);
    pm.GetInt(PI_EMBED_PROFILE_TIFF, embedTiff);
    pm.GetInt(PI_EMBED_PROFILE_JPEG, embedJpeg);
    GetWorkingSpaceOutputMode(outputMode);
    // Must come before the print sizes are worked out below, since Over answers 0 for a resolution
    // of zero.
    if (resolution == 0) resolution = 300;

    view_.ClearList(kOptUnits);
    view_.AddListItem(kOptUnits, LoadTranslatedString(IDS_PIXELS_PER_INCH));
    view_.AddListItem(kOptUnits, LoadTranslatedString(IDS_PIXELS_PER_CM));
    ShowUnitLabels(units == 0);
    view_.SetListSelection(kOptUnits, units == 0 ? 0 : 1);

    printHeight = Trunc3(Over(pixelHeight, resolution));
    printWidth = Trunc3(Over(pixelWidth, resolution));

    view_.ClearList(kOptWorkingSpaceList);
    const std::vector<std::string> names = NimbalCore::ColorEngine::Instance(0, 1)->GetOutputProfileList();
    for (const std::string& name : names) view_.AddListItem(kOptWorkingSpaceList, name);
    pm.GetString(PI_WORKING_SPACE_NAME, workingSpaceName);
    int selected = -1, standard = -1;
    for (size_t i = 0; i < names.size(); ++i) {
        // The first match wins when a name is listed twice.
        if (names[i] == workingSpaceName && selected < 0) selected = int(i);
        if (names[i] == ProfileItemManager::kDefaultWorkingSpace && standard < 0) standard = int(i);
    }
    // The saved space is not in the engine's list: the default is selected, and its name goes into
    // the profile at once, not at OK. If the default is not listed either, selected stays -1.
    if (selected < 0) {
        selected = standard;
        pm.SetString(PI_WORKING_SPACE_NAME, ProfileItemManager::kDefaultWorkingSpace);
    }
    view_.SetListSelection(kOptWorkingSpaceList, selected);

    // Opened for one format, the dialog disables the other format's group and the send-to group;
    // with any other initialFormat all groups stay as they are.
    if (initialFormat == kFormatTIFF) {
        for (int id : kJpegGroup) view_.EnableItem(id, false);
        for (int id : kSendToGroup) view_.EnableItem(id, false);
    } else if (initialFormat == kFormatJPEG) {
        for (int id : kTiffGroup) view_.EnableItem(id, false);
        for (int id : kSendToGroup) view_.EnableItem(id, false);
    }

    UpdateResizeControls();
    WriteControls();
}

// Works from the members, not the controls, so they must be current when it is called. With
// resizing on, mode 0 enables the percent field and modes 1 to 3 the size fields; with it off,
// both are disabled.
void OutputOptionsPresenter::UpdateResizeControls() {
    const bool on = resizeEnabled != 0;
    const bool byPercent = resizeMode == 0;
    view_.EnableItem(kOptScaleStyleLabel, on);
    for (int id : kModeButtons) view_.EnableItem(id, on);
    view_.EnableItem(kOptPercent, on && byPercent);
    view_.EnableItem(kOptPercentLabel, on && byPercent);
    for (int id : kSizeFields) view_.EnableItem(id, on && !byPercent);
}

// The frame of each size handler: read the controls, let compute derive the dependent sizes, write
// all back. Range checks are off meanwhile, because a number half typed is often out of range: the
// 3 of 300, say. The read's result is not used: after a refused field, compute works with the
// members as they stand, and the write puts that field's last value back.
template <typename Compute> void OutputOptionsPresenter::Recalculate(Compute compute) {
    validateRanges = false;
    ReadControls();
    compute();
    WriteControls();
    validateRanges = true;
}

void OutputOptionsPresenter::PixelHeightChanged() {
    Recalculate([&] {
        printHeight = Trunc3(Over(pixelHeight, resolution));
        if (maintainProportions) {
            // With a ratio of 1.5, a height of 1000 gives a width of 1500, which at 300 prints as
            // 5.
            pixelWidth = ToInt(pixelHeight * aspectRatio);
            printWidth = Trunc3(Over(pixelWidth, resolution));
        }
    });
}

void OutputOptionsPresenter::PixelWidthChanged() {
    Recalculate([&] {
        printWidth = Trunc3(Over(pixelWidth, resolution));
        if (maintainProportions) {
            // A ratio of zero, which a saved width of zero gives, would divide by zero here.
            pixelHeight = aspectRatio == 0 ? 0 : ToInt(pixelWidth / aspectRatio);
            printHeight = Trunc3(Over(pixelHeight, resolution));
        }
    });
}

void OutputOptionsPresenter::PrintHeightChanged() {
    Recalculate([&] {
        pixelHeight = ToInt(resolution * printHeight);
        if (maintainProportions) {
            printWidth = printHeight * aspectRatio;
            // Taken from the print width rather than from pixelHeight, which is already truncated.
            // At 300 and a ratio of 1.5, a print height of 3.333 gives 999 pixels and a width of
            // 1499; 999 * 1.5 would give 1498.
            pixelWidth = ToInt(resolution * printWidth);
        }
    });
}

void OutputOptionsPresenter::PrintWidthChanged() {
    Recalculate([&] {
        pixelWidth = ToInt(resolution * printWidth);
        if (maintainProportions) {
            // The same guard against a zero ratio as in PixelWidthChanged.
            printHeight = aspectRatio == 0 ? 0 : printWidth / aspectRatio;
            pixelHeight = ToInt(resolution * printHeight);
        }
    });
}

void OutputOptionsPresenter::ResolutionChanged() {
    // The pixels stay and the print size follows: 1500 pixels print as 5 at 300 and as 10 at 150.
    Recalculate([&] {
        printWidth = Trunc3(Over(pixelWidth, resolution));
        printHeight = Trunc3(Over(pixelHeight, resolution));
    });
}

// Switches the labels only and converts no number; the units member follows at the next
// ReadControls.
void OutputOptionsPresenter::UnitsChanged() { ShowUnitLabels(view_.GetListSelection(kOptUnits) == 0); }

void OutputOptionsPresenter::ResizeClicked() {
    // Brings the tick and the mode into the members, from which UpdateResizeControls works.
    ReadControls();
    UpdateResizeControls();
}

void OutputOptionsPresenter::MaintainProportionsClicked() {
    ReadControls();
    // The sizes shown now become the proportions to keep. With either at zero the earlier ratio
    // stays, so this neither divides by zero nor sets a ratio of zero.
    if (pixelWidth != 0 && pixelHeight != 0) aspectRatio = double(pixelWidth) / pixelHeight;
}

void OutputOptionsPresenter::ChooseClicked() {
    // The chooser is given the folder as typed, and WriteControls below would otherwise overwrite
    // edits not yet read.
    ReadControls();
    std::string chosen;
    if (chooser_ && chooser_(sendToFolder, chosen)) {
        sendToFolder = chosen;
        WriteControls();
    }
}

bool OutputOptionsPresenter::OnOK() {
    // Nothing is saved unless every field passes, so a refused entry leaves the profile as it was.
    if (!ReadControls()) return false;
    ProfileItemManager pm;
    pm.SetInt(PI_TIFF_16_BIT, bitsPerChannel);
    pm.SetInt(PI_TIFF_RENDER_GPS, renderGps);
    // sizeOptions still holds what InitDialog loaded and is changed field by field, then saved as
    // a whole further down. Print sizes are not saved; they are derived again from pixels and
    // resolution.
    sizeOptions.SetResolution(resolution);
    sizeOptions.SetUnits(view_.GetListSelection(kOptUnits) != 0 ? 1 : 0);
    pm.SetInt(PI_WORKING_SPACE_OUTPUT_MODE, static_cast<int>(outputMode));
    pm.SetString(PI_SEND_TO_FOLDER, sendToFolder);
    pm.SetInt(PI_JPEG_IMAGE_QUALITY, jpegQuality);
    pm.SetInt(PI_EMBED_PROFILE_TIFF, embedTiff);
    pm.SetInt(PI_EMBED_PROFILE_JPEG, embedJpeg);
    const int selected = view_.GetListSelection(kOptWorkingSpaceList);
    // With nothing selected, an empty name is saved.
    workingSpaceName = selected >= 0 ? view_.GetListItemText(kOptWorkingSpaceList, selected) : std::string();
    pm.SetString(PI_WORKING_SPACE_NAME, workingSpaceName);
    sizeOptions.keepProportions = maintainProportions != 0;
    sizeOptions.resizeEnabled = resizeEnabled != 0;
    // RadioIndex gives -1 when no mode is ticked; that is saved as percent.
    sizeOptions.SetResizeMode(resizeMode >= 0 && resizeMode <= 3 ? resizeMode : 0);
    sizeOptions.SetResizePercent(percent);
    sizeOptions.SetPixelHeight(pixelHeight);
    sizeOptions.SetPixelWidth(pixelWidth);
    pm.SetExportSizeSettings(sizeOptions);
    // The profile only stores the name; the engine of the running process has to be told as well.
    NimbalCore::ColorEngine::Instance(0, 1)->SetWorkingSpaceName(workingSpaceName);
    return true;
}
