/*
 * Keeps the current output in an atomic pointer. The release store pairs with the acquire load, so
 * a thread that sees a new output also sees the setup done before SetCurrent.
 */
#include "SoundOutput.h"

#include <atomic>

namespace {

class NoSound final : public SoundOutput {
public:
    bool Play(const std::string&) override { return false; }
    void Stop() override {}
    bool IsPlaying() override { return false; }
};

NoSound gNoSound;
// The players' threads read it.
std::atomic<SoundOutput*> gOutput{nullptr};

} // namespace

SoundOutput& SoundOutput::Current() {
    SoundOutput* output = gOutput.load(std::memory_order_acquire);
    return output ? *output : gNoSound;
}

void SoundOutput::SetCurrent(SoundOutput* output) { gOutput.store(output, std::memory_order_release); }
