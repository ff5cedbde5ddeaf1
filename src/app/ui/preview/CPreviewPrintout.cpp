#include "CPreviewPrintout.h"

#include "CPreviewDoc.h"
#include "ImageRendering.h"
#include "PictureStretch.h"
#include "PreviewPrintLayout.h"
#include "WxGeometry.h"
#include "YlmErrp.h"

CPreviewPrintout::CPreviewPrintout(CPreviewDoc* doc, bool cropped, const wxString& title)
    : ProgramPrintout(title), doc_(doc), cropped_(cropped) {}

void CPreviewPrintout::PageInfo(int* minPage, int* maxPage, int* selectedFrom, int* selectedTo) {
    *minPage = *maxPage = *selectedFrom = *selectedTo = 1;
}

void CPreviewPrintout::RenderBeforePrint() {
    NimbalCore::ImageRendering* rendering = doc_ ? doc_->GetCurrentRendering() : nullptr;
    if (!rendering) return;
    rendered_ = true;
    try {
        // The page gets the image's own colours in sRGB, at full size.
        NimbalCore::ImageRendering forPrint(*rendering);
        forPrint.SetProcessParam(PictureBitmap::PrintParams(forPrint.GetProcessParam()));
        printed_.DeferFailureReport(true);
        if (!printed_.Render(&forPrint, PictureBitmap::kWholeImage, PictureBitmap::kNoProgress, 1) &&
            printed_.TakeUnreportedFailure())
            NoteRenderFailure();
    } catch (const YlmErrp&) {
        // A second failure in a row: the first was noted; the page prints
        // the window's picture.
    }
}

bool CPreviewPrintout::PrintPage(int page) {
    wxDC* dc = GetDC();
    NimbalCore::ImageRendering* rendering = doc_ ? doc_->GetCurrentRendering() : nullptr;
    if (page != 1 || !dc || !rendering) return false;
    // Rendered before the print (here only for a print that began without
    // the one door of every print): what failed to render prints the
    // window's picture.
    if (!IsPreview() && !rendered_) RenderBeforePrint();
    const CPictureView* picture = !IsPreview() && printed_.HasBits() ? &printed_ : &doc_->GetPicture();
    try {
        const NimbalCore::NbRect image = rendering->GetImageBounds();
        const NimbalCore::NbRect crop = cropped_ ? doc_->GetCropOrBounds() : NimbalCore::NbRect();
        int width = 0, height = 0;
        dc->GetSize(&width, &height);
        const PreviewPrintLayout::Placement place = PreviewPrintLayout::Place(image, crop, width, height);
        const wxRect clip = ToWxRect(place.clip);
        dc->SetClippingRegion(clip);
        DrawVisiblePart(*picture, *dc, ToWxRect(place.picture), clip);
        dc->DestroyClippingRegion();
    } catch (const YlmErrp&) {
        // A second failure in a row: the first was noted.
        return false;
    }
    return true;
}

// Only the pages needed them; a copy prints the page again.
void CPreviewPrintout::EndPrinting() { printed_.ReleaseBits(); }
