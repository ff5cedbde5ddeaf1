/*
 * Keeps captured image states on two stacks and moves them between the two. A step is captured
 * before a change and judged after it, so BeginUndo, the change and EndUndo belong together in
 * that order. Undo and Redo share Move, which captures the present state for the opposite stack
 * before it restores the old one. Restoring can reach back into the document and alter the stacks,
 * so a step is held by its own reference meanwhile and then removed by identity, not by position.
 */
#include "UndoHistory.h"

#include "Image.h"
#include "ImageRendering.h"
#include "UndoHost.h"
#include "StringIds.h"

#include <algorithm>

namespace {

using Entry = NimbalCore::YlmRefPtr<ImageRevertWin>;

// Takes a step off a stack by identity: putting names back tells the
// documents, which may have dropped steps from the stacks meanwhile.
void Remove(std::vector<Entry>& stack, const ImageRevertWin* entry) {
    std::erase_if(stack, [entry](const Entry& e) { return e.Get() == entry; });
}

} // namespace

void UndoHistory::BeginUndo(int undoTextId, int redoTextId, bool keepParams, bool keepIPTC, bool keepTags,
                            bool keepAnnotation, bool keepFileNames) {
    PushUndoEntry(document_.GetSelectedImages(), undoTextId, redoTextId, keepParams, keepIPTC, keepTags, keepAnnotation,
                  keepFileNames);
}

void UndoHistory::BeginUndoForImages(NimbalCore::ImageRendering* rendering, int undoTextId, int redoTextId,
                                     bool keepParams, bool keepIPTC, bool keepTags, bool keepAnnotation,
                                     bool keepFileNames) {
    PushUndoEntry({rendering}, undoTextId, redoTextId, keepParams, keepIPTC, keepTags, keepAnnotation, keepFileNames);
}

void UndoHistory::PushUndoEntry(const std::vector<NimbalCore::ImageRendering*>& renderings, int undoTextId,
                                int redoTextId, bool keepParams, bool keepIPTC, bool keepTags, bool keepAnnotation,
                                bool keepFileNames) {
    Entry entry(new ImageRevertWin(renderings, keepParams, keepIPTC, keepTags, keepAnnotation, keepFileNames, &host_));
    entry->undoTextId = undoTextId;
    entry->redoTextId = redoTextId;
    if (std::optional<UndoSelection> selection = document_.GetUndoSelection())
        entry->SetSavedSelection(std::move(*selection));
    // Room is made before the push: with ten steps held, the first goes and the new one brings the
    // count back to ten.
    if (undo_.size() >= kMaxUndoSteps) undo_.erase(undo_.begin());
    undo_.push_back(entry);
}

void UndoHistory::EndUndo() {
    if (undo_.empty()) return;
    // The selection is asked for anew here, not remembered from BeginUndo.
    if (undo_.back()->IsUnchanged(document_.GetSelectedImages()))
        undo_.pop_back();
    else
        redo_.clear();
}

void UndoHistory::DiscardLastUndo() {
    if (!undo_.empty()) undo_.pop_back();
}

void UndoHistory::Clear() {
    undo_.clear();
    redo_.clear();
}

void UndoHistory::RevertLastUndo(bool pop) {
    if (undo_.empty()) return;
    // The copied reference keeps the step alive for AfterRestore even when Restore leads to its
    // removal from undo_.
    const Entry entry = undo_.back();
    entry->Restore();
    AfterRestore(*entry);
    if (pop) Remove(undo_, entry.Get());
}

void UndoHistory::RevertGroupsOfLastUndo(const std::vector<int>& groups) {
    if (undo_.empty()) return;
    const Entry entry = undo_.back();
    entry->RestoreGroups(groups);
    AfterRestore(*entry);
}

void UndoHistory::Undo() { Move(undo_, redo_); }

void UndoHistory::Redo() { Move(redo_, undo_); }

// With steps A and B on from, B is restored and removed, and a capture of what B replaced lands on
// to; A waits for the next call.
void UndoHistory::Move(std::vector<Entry>& from, std::vector<Entry>& to) {
    if (from.empty()) return;
    const Entry entry = from.back();
    const std::vector<NimbalCore::ImageRendering*> renderings = entry->GetRenderings();
    // Leaving here, before anything is captured or restored, keeps both stacks as they were.
    if (!host_.HasMainWindow()) return;
    NimbalCore::ImageRendering* focused = nullptr;
    if (!document_.GetFocusedImage(&focused)) focused = nullptr;

    // The state this step replaces, so that the opposite command brings it
    // back; the step's texts and selection travel with it.
    Entry opposite(new ImageRevertWin(renderings, entry->CapturesParams(), entry->CapturesIPTC(), entry->CapturesTags(),
                                      entry->CapturesAnnotations(), entry->CapturesNames(), &host_));
    opposite->undoTextId = entry->undoTextId;
    opposite->redoTextId = entry->redoTextId;
    opposite->SetSavedSelection(entry->GetSavedSelection());
    // Pushed before the restore, so that RemoveImageFromUndo, which walks both stacks, also
    // reaches this step if an image goes meanwhile.
    to.push_back(opposite);

    entry->Restore();
    AfterRestore(*entry);
    document_.RestoreSelection(entry->GetSavedSelection());
    // The bar is refreshed only when the image focused before the restore is the last one in the
    // step's list.
    if (focused && !renderings.empty() && focused == renderings.back()) host_.ShowImageInfo(focused);
    Remove(from, entry.Get());
}

void UndoHistory::AfterRestore(const ImageRevertWin& entry) {
    // Renderings take over their image's parameters only if the step captured parameters; the
    // document is told of the restore in either case.
    if (entry.CapturesParams())
        for (NimbalCore::ImageRendering* rendering : entry.GetRenderings())
            if (const NimbalCore::ImageRef image = *rendering->GetImage())
                rendering->SetProcessParam(*image->GetProcessParams());
    document_.ImagesRestored();
}

int UndoHistory::GetUndoTextId() const { return undo_.empty() ? IDS_CANT_UNDO : undo_.back()->undoTextId; }

int UndoHistory::GetRedoTextId() const { return redo_.empty() ? IDS_CANT_REDO : redo_.back()->redoTextId; }

void UndoHistory::RemoveImageFromUndo(const NimbalCore::ImageRendering* rendering) {
    // Forget answers false for a step left without renderings, which is what erases it from its
    // stack.
    for (std::vector<Entry>* stack : {&undo_, &redo_})
        std::erase_if(*stack, [rendering](const Entry& entry) { return !entry->Forget(rendering); });
}
