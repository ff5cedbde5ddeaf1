/*
 * Holds the process-wide store pointer and the fallback used while none is installed, and reports
 * failed writes to the user.
 */
#include "ProfileStore.h"

#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "SaveFailureText.h"
#include "StringIds.h"
#include "TextSubstitution.h"

namespace {

// Answers every read with its default and keeps no write.
class NoProfileStore final : public ProfileStore {
public:
    int GetInt(const std::string&, const std::string&, int defaultValue) override { return defaultValue; }
    std::string GetString(const std::string&, const std::string&, const std::string& defaultValue) override {
        return defaultValue;
    }
    // The write answers false, but TakeWriteFailure keeps its base answer of 0, so
    // TellWriteFailure stays silent without an installed store.
    bool WriteInt(const std::string&, const std::string&, int) override { return false; }
    bool WriteString(const std::string&, const std::string&, const std::string&) override { return false; }
};

NoProfileStore gNoStore;
// Not owned: whoever installed a store must call SetCurrent(nullptr) or install another before
// destroying it.
ProfileStore* gStore = nullptr;

} // namespace

ProfileStore& ProfileStore::Current() { return gStore ? *gStore : gNoStore; }

void ProfileStore::SetCurrent(ProfileStore* store) { gStore = store; }

void ProfileStore::TellWriteFailure() {
    ProfileStore& store = Current();
    // Taking the cause also clears it, so a second call without a new failure shows nothing.
    const int why = store.TakeWriteFailure();
    if (why == 0) return;
    MessageBoxService::Current().Show(
        WithWriteFailureCause(TranslatedText(IDS_SETTINGS_NOT_SAVED, {store.Location()}), WriteFailureCause(why)),
        LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk);
}
