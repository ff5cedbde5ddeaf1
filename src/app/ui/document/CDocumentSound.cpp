/*
 * Runs one document's Play and Stop commands on that document's own sound player and keeps the
 * sound bar's buttons in step. A play picks an index, starts the player and sets the buttons. When
 * the player reports its end, the callback posts OnSoundDone to the event loop, which marks the
 * player idle and sets the buttons again. The bar hangs off the main frame and may be absent, so
 * it is looked up at the time of use and not stored.
 */
#include "CDocumentSound.h"

#include "CImageInfo.h"
#include "CMainFrame.h"
#include "CModelessMsgBox.h"
#include "CSoundBar.h"
#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "WxCommandId.h"

#include <wx/app.h>
#include <wx/docview.h>

#include <filesystem>

namespace {

CImageInfo* FrameImageInfo() {
    CMainFrame* frame = CMainFrame::Current();
    return frame ? frame->GetImageInfo() : nullptr;
}

CSoundBar* DocumentSoundBar() {
    CImageInfo* info = FrameImageInfo();
    return info ? info->GetSoundBar() : nullptr;
}

} // namespace

// The callback holds its own reference to the alive flag, so the flag outlives this object and a
// call still queued after destruction reads false and does nothing. alive_ must stay declared
// before player_, because the player's callback copies it.
CDocumentSound::CDocumentSound(wxDocument& document, SoundPlayer::SoundSource source,
                               std::function<int()> focusedSoundCount, DoneRule doneRule)
    : focusedSoundCount_(std::move(focusedSoundCount)), doneRule_(doneRule), alive_(std::make_shared<bool>(true)),
      player_(std::move(source), [this, alive = alive_] {
          // To this document's player, on the user-interface thread.
          wxTheApp->CallAfter([this, alive] {
              if (*alive) OnSoundDone();
          });
      }) {
    document.Bind(wxEVT_MENU, &CDocumentSound::OnPlay, this, ToWxId(kPlaySounds));
    document.Bind(wxEVT_MENU, &CDocumentSound::OnStop, this, ToWxId(kStopSounds));
    document.Bind(wxEVT_UPDATE_UI, &CDocumentSound::OnUpdatePlay, this, ToWxId(kPlaySounds));
    document.Bind(wxEVT_UPDATE_UI, &CDocumentSound::OnUpdateStop, this, ToWxId(kStopSounds));
}

CDocumentSound::~CDocumentSound() {
    // The player ends while the members its callback uses still exist; only then is the flag
    // cleared for notices already queued.
    player_.StopAndWait();
    *alive_ = false;
}

void CDocumentSound::StopAndWaitShowing(wxWindow* parent) {
    if (!player_.IsPlaying()) {
        player_.StopAndWait();
        return;
    }
    CModelessMsgBox wait(IDS_WAIT_FOR_SOUND);
    wait.Create(parent);
    player_.StopAndWait();
}

void CDocumentSound::OnPlay(wxCommandEvent&) {
    const int count = focusedSoundCount_();
    if (!player_.CanPlay(count)) return;
    // The sound chosen in the Image Info bar's list; without the bar, the
    // one the list would start on.
    CImageInfo* info = FrameImageInfo();
    // Without the bar, three sounds give index 3, which stands for all of them, and a single sound
    // gives 0.
    const int index = info ? info->GetSelectedSoundIndex() : DefaultSoundIndex(count);
    if (!player_.Play(index)) return;
    if (CSoundBar* bar = DocumentSoundBar()) {
        const SoundPlayer::ButtonStates states = SoundPlayer::StatesWhilePlaying(count, index);
        bar->SetButtonStates(states.play, states.stop);
    }
}

void CDocumentSound::OnSoundDone() {
    player_.SoundDone();
    const std::string unplayed = player_.UnplayedSound();
    if (CSoundBar* bar = DocumentSoundBar()) {
        const int count = focusedSoundCount_();
        // Under kFocusedImage a count of -1 leaves the buttons alone; kAlwaysPlayable passes 1
        // whatever the count.
        if (doneRule_ != DoneRule::kFocusedImage || count >= 0) {
            const SoundPlayer::ButtonStates states =
                SoundPlayer::StatesWhenDone(doneRule_ == DoneRule::kAlwaysPlayable ? 1 : count);
            bar->SetButtonStates(states.play, states.stop);
        }
    }
    // Last: the box's loop may run anything that waits, this document's
    // close among them.
    if (!unplayed.empty())
        MessageBoxService::Current().ShowWithIcon(
            TranslatedText(IDS_SOUND_NOT_PLAYED, {std::filesystem::path(unplayed).filename().string()}),
            LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk, MessageBoxService::kExclamation);
}

void CDocumentSound::OnStop(wxCommandEvent&) { player_.Stop(); }

void CDocumentSound::OnUpdatePlay(wxUpdateUIEvent& event) { event.Enable(player_.CanPlay(focusedSoundCount_())); }

void CDocumentSound::OnUpdateStop(wxUpdateUIEvent& event) { event.Enable(player_.CanStop(focusedSoundCount_())); }
