/*
 * Carries the Preview box between its settings item and a flag, passes setter calls to the
 * document with the dialog held busy, and packs a cursor point into one number.
 */
#include "AdjustmentSession.h"

#include "BusyScope.h"
#include "ProfileItemManager.h"

#include <cstdint>

void AdjustmentSession::LoadPreview() {
    if (!previewItem_) return;
    int value = 0;
    ProfileItemManager().GetInt(previewItem_, value);
    preview = value != 0;
}

void AdjustmentSession::SavePreview() {
    if (previewItem_) ProfileItemManager().SetInt(previewItem_, preview ? 1 : 0);
}

void AdjustmentSession::Send(const std::function<void(AdjustmentTarget&)>& call) {
    // Leaves before the BusyScope is made, so without a target the dialog is never disabled.
    if (!target_) return;
    BusyScope busy(dialog_);
    call(*target_);
}

void AdjustmentSession::OnPreviewClicked(bool ticked, const std::function<void()>& apply) {
    preview = ticked;
    if (ticked)
        apply();
    else
        Send([](AdjustmentTarget& target) { target.RevertLastUndo(false); });
}

void AdjustmentSession::Beep() {
    ++beeps;
    if (beep) beep();
}

long AdjustmentSession::CursorParam(const IntRect& dialog, IntPoint cursor) {
    if (cursor.x >= dialog.left && cursor.x < dialog.right && cursor.y >= dialog.top && cursor.y < dialog.bottom)
        return 0;
    // The uint16_t casts keep a negative coordinate's sign bits out of the other half. For
    // example, x 300 and y 200 give 200 * 65536 + 300 = 13107500.
    return long(uint32_t(uint16_t(cursor.x)) | (uint32_t(uint16_t(cursor.y)) << 16));
}

bool AdjustmentSession::CursorPoint(long param, IntPoint& screen) {
    if (param == 0) return false;
    const uint32_t packed = uint32_t(param);
    screen = {int(packed & 0xFFFFu), int(packed >> 16)};
    return true;
}
