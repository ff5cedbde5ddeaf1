/*
 * Changes a sheet's sort mode and selection for the menu commands. Each command that builds a new
 * selection opens a SelectionChange first and keeps it until it returns, so all its slide changes
 * fall within one scope.
 */
#include "SheetOrganizeCommands.h"

#include "Image.h"
#include "ImageList.h"
#include "ImageRendering.h"

#include <mutex>

namespace {

bool IsTaggedSlide(const SheetDocument::SlidePtr& slide) {
    NimbalCore::ImageRef* image = slide->GetRendering()->GetImage();
    // A slide's image reference can be empty; such a slide counts as untagged.
    return *image && (*image)->IsTagged();
}

} // namespace

bool SheetOrganizeCommands::SortBy(SheetDocument& sheet, int mode, int& lastSortMode) {
    NimbalCore::ImageList* list = sheet.GetImageList();
    // Compared with the list's own mode, so choosing the current order again leaves lastSortMode
    // untouched.
    if (list->GetSortMode() == mode) return false;
    list->SetSortMode(mode);
    lastSortMode = mode;
    // Takes the document lock itself.
    sheet.FolderContentsChanged();
    return true;
}

SheetOrganizeCommands::SortItemState SheetOrganizeCommands::SortItem(SheetDocument& sheet, int mode) {
    // One lock covers both the slide count and the sort mode, so the two answers belong together.
    std::lock_guard<SheetLock> guard(sheet.DocumentLock());
    if (sheet.SlideCount() == 0) return {true, false};
    return {false, sheet.GetImageList()->GetSortMode() == mode};
}

void SheetOrganizeCommands::SelectAll(SheetDocument& sheet) {
    const SheetDocument::SelectionChange change(sheet);
    // Cleared first so that the selection order becomes the sheet's slide order, whatever was
    // selected before.
    sheet.ClearSelection();
    for (const SheetDocument::SlidePtr& slide : sheet.GetSlides()) sheet.AppendToSelection(slide);
    sheet.UpdateCountsPane();
    sheet.SetFocusedSlide(nullptr);
}

void SheetOrganizeCommands::SelectInverse(SheetDocument& sheet) {
    const SheetDocument::SelectionChange change(sheet);
    for (const SheetDocument::SlidePtr& slide : sheet.GetSlides()) {
        // With slides A, B and C and only B selected, A and C end up selected.
        if (slide->IsSelected()) {
            sheet.DeselectSlide(slide);
        } else {
            sheet.AppendToSelection(slide);
        }
        sheet.UpdateCountsPane();
        sheet.SetFocusedSlide(nullptr);
    }
}

void SheetOrganizeCommands::SelectTagged(SheetDocument& sheet) {
    const SheetDocument::SelectionChange change(sheet);
    for (const SheetDocument::SlidePtr& slide : sheet.GetSlides()) {
        const bool tagged = IsTaggedSlide(slide);
        // Only slides whose state is wrong are touched; tagged slides already selected stay as
        // they are.
        if (tagged && !slide->IsSelected()) {
            sheet.SelectSlide(slide);
        } else if (!tagged && slide->IsSelected()) {
            sheet.DeselectSlide(slide);
        }
        sheet.UpdateCountsPane();
    }
}

void SheetOrganizeCommands::DeselectAll(SheetDocument& sheet) { sheet.ClearSelection(); }
