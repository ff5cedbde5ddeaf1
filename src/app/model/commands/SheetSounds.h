#pragma once
// A sheet's source of sounds for its sound player: the focused image's
// sounds, read on the player's thread under the document lock, as the
// watcher may take the slide away meanwhile; nothing once the sheet is gone.
#include "SheetDocument.h"
#include "SoundPlayer.h"

#include <memory>
#include <mutex>

inline SoundPlayer::Sounds FocusedSheetSounds(const std::weak_ptr<SheetDocument>& weak) {
    std::shared_ptr<SheetDocument> sheet = weak.lock();
    if (!sheet) return {};
    std::lock_guard<SheetLock> guard(sheet->DocumentLock());
    NimbalCore::ImageRendering* rendering = nullptr;
    if (!sheet->GetFocusedImage(&rendering) || !rendering || !*rendering->GetImage()) return {};
    NimbalCore::ImageRef image = *rendering->GetImage();
    return {image, *image->GetSounds()};
}
