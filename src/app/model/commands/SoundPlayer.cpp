/*
 * Plays an image's sounds on a worker thread, one after another. Play starts the thread, which
 * gets the list from the source, hands each chosen file to the output and polls until it ends or a
 * stop arrives. The thread never clears the playing flag: the owner must answer the done notice
 * with SoundDone before Play accepts again.
 */
#include "SoundPlayer.h"

#include "SoundOutput.h"

SoundPlayer::SoundPlayer(SoundSource source, DoneNotice done) : source_(std::move(source)), done_(std::move(done)) {}

SoundPlayer::~SoundPlayer() {
    if (thread_.joinable()) StopAndWait();
}

bool SoundPlayer::Play(int soundIndex) {
    if (playing_) return false;
    // The thread of the last playing has ended: its done notice came.
    Join();
    // Set before the thread exists, so a second Play is refused even if Run has not begun.
    playing_ = true;
    soundIndex_ = soundIndex;
    {
        std::lock_guard<lumora::CountedLock<std::mutex>> lock(unplayedLock_);
        unplayed_.clear();
    }
    thread_ = std::thread([this, soundIndex] { Run(soundIndex); });
    return true;
}

void SoundPlayer::Run(int soundIndex) {
    try {
        const Sounds sounds = source_ ? source_() : Sounds{};
        const int count = sounds.image ? int(sounds.files.size()) : 0;
        SoundOutput& output = SoundOutput::Current();
        for (int i = 0; i < count; ++i) {
            // With three sounds, index 3 plays 0, 1 and 2 in turn, index 1 plays the second alone,
            // and index 5 plays none.
            if (soundIndex != count && soundIndex != i) continue;
            output.Stop();
            const std::string path = sounds.files[size_t(i)].GetPath();
            const bool started = output.Play(path);
            if (!started) {
                std::lock_guard<lumora::CountedLock<std::mutex>> lock(unplayedLock_);
                if (unplayed_.empty()) unplayed_ = path;
            }
            bool stopped = false;
            // The next sound waits for this one's end; a stop leaves it
            // playing to its end.
            do {
                // The wait is both the pause between polls and the check for a stop; it runs once
                // even for a sound that did not start.
                stopped = stop_.Wait(kPollMs) == NimbalCore::ThreadEvent::kWaitObject0;
            } while (!stopped && started && output.IsPlaying());
            if (stopped) break;
        }
    } catch (...) {
        // A sound list that cannot be read plays nothing more; the notice
        // still goes out.
    }
    if (done_) done_();
    doneEvent_.Set();
}

std::string SoundPlayer::UnplayedSound() const {
    std::lock_guard<lumora::CountedLock<std::mutex>> lock(unplayedLock_);
    return unplayed_;
}

void SoundPlayer::SoundDone() {
    playing_ = false;
    soundIndex_ = -1;
}

void SoundPlayer::StopAndWait() {
    if (!thread_.joinable()) return;
    if (playing_) {
        stop_.Set();
        doneEvent_.Wait(NimbalCore::ThreadEvent::kInfinite);
    }
    Join();
}

void SoundPlayer::Join() {
    if (thread_.joinable()) thread_.join();
}

SoundPlayer::ButtonStates SoundPlayer::StatesWhilePlaying(int focusedSoundCount, int soundIndex) {
    // Equal values mean all sounds were asked for, the one case with something left to stop.
    if (focusedSoundCount == soundIndex) return {kButtonGreyed, kButtonEnabled};
    return {kButtonGreyed, kButtonGreyed};
}

SoundPlayer::ButtonStates SoundPlayer::StatesWhenDone(int focusedSoundCount) {
    if (focusedSoundCount > 0) return {kButtonEnabled, kButtonGreyed};
    return {kButtonGreyed, kButtonGreyed};
}
