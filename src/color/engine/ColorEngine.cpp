/*
 * Finds the colour profiles of up to two folders, registers them by description and serves name
 * lists, profiles and combined transforms from them. Instance creates the one engine and runs
 * Startup, which opens the library, picks the folders, searches them, loads the static profiles
 * and then cleans the registry and lists. GetTransform later joins registered or supplied profiles
 * into cached transforms, which Evaluate applies to pixels. The recursive lock_ guards registry,
 * lists and cache, because locked methods call one another; separate global locks cover the
 * display hook and the engine's lifetime.
 */
#include "ColorEngine.h"

#include "CmsTransform.h"
#include "ColorEngineCB.h"
#include "ColorEngineServices.h"
#include "ColorProfile.h"
#include "ColorServices.h"
#include "Locations.h"
#include "NbErrorCodes.h"
#include "StaticProfileTable.h"
#include "YlmErrp.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <strings.h>

namespace NimbalCore {

namespace {

std::atomic<ColorEngine*> gEngine{nullptr};
// A copy of the engine's instance_, so that LibraryInstance answers without an engine pointer or
// lock_. It is 0 until SpInitialize succeeds and again after the destructor has closed the
// library.
std::atomic<SpInstance> gInstance{0};
std::mutex gHookLock;
// Held while the engine is torn down and while a thread's use of it ends:
// an end never meets an engine being deleted. Each teardown begins a new
// lifetime, so an engine made again at the old one's address is not taken
// for it.
std::mutex gLifeLock;
uint64_t gLifetime = 0;
ColorEngine::DisplayProfileHook gDisplayHook;

const char* const kExcluded = "Orvex Professional Grayscale";

// Changes ASCII letters only, whatever the locale; bytes of multi-byte characters pass through
// unaltered. Name matching and sorting both depend on it.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// The error_code overload keeps a folder that cannot be examined from throwing; it simply counts
// as absent.
bool FolderExists(const char* path) {
    std::error_code ec;
    return path[0] != '\0' && std::filesystem::is_directory(path, ec);
}

// A folder whose name does not fit a slot is not used at all: a cut name
// could name another folder.
bool FitsSlot(const std::string& folder) { return folder.size() <= size_t(ColorEngine::kDirectoryChars); }

} // namespace

ColorEngine* ColorEngine::Instance(int a, int b) {
    if (ColorEngine* engine = gEngine.load()) return engine;
    ColorEngine* engine = new ColorEngine;
    // Stored before Startup runs, so that code reached from there, such as the display hook, gets
    // this engine from Instance instead of building a second one. The engine is returned even when
    // Startup fails; startupStatus_ tells.
    gEngine.store(engine);
    engine->Startup(a, b);
    ColorEngineServices::InstallFor(engine);
    return engine;
}

void ColorEngine::DeleteInstance() {
    std::lock_guard<std::mutex> guard(gLifeLock);
    ++gLifetime;
    // The destructor resets gEngine itself, and deleting a null pointer does nothing, so a call
    // without an engine only advances the lifetime.
    delete gEngine.load();
}

ColorEngine::ThreadUse ColorEngine::ThreadUse::Begin(ColorEngine* engine) {
    std::lock_guard<std::mutex> guard(gLifeLock);
    ThreadUse use;
    // The pointer is compared with the current engine before it is used, so an engine that has
    // already been deleted is not touched. A refused or failed start returns a use without
    // recording engine or lifetime.
    if (!engine || gEngine.load() != engine || !engine->InitThread()) return use;
    use.engine_ = engine;
    use.lifetime_ = gLifetime;
    return use;
}

void ColorEngine::ThreadUse::End() {
    std::lock_guard<std::mutex> guard(gLifeLock);
    if (engine_ && lifetime_ == gLifetime && gEngine.load() == engine_) engine_->TermThread();
    // Cleared whether or not TermThread ran, so a second End does nothing and each successful
    // InitThread is answered at most once.
    engine_ = nullptr;
}

void ColorEngine::SetDisplayProfileHook(DisplayProfileHook hook) {
    std::lock_guard<std::mutex> guard(gHookLock);
    gDisplayHook = std::move(hook);
}

// Reads gEngine directly because Instance would start a whole engine just to remove a listener
// from it.
void ColorEngine::RemoveListenerIfRunning(ColorEngineCB* listener) {
    if (ColorEngine* engine = gEngine.load()) engine->RemoveListener(listener);
}

SpInstance ColorEngine::LibraryInstance() { return gInstance.load(); }

ColorEngine::ColorEngine() {
    // Each library entry points at this object's own name row, so what SpProfileGetDefaultDB
    // writes through an entry appears in directoryNames_. A bytewise copy of the engine would
    // still point into the original.
    for (int i = 0; i < kMaxDirectories; ++i) directories_[i].directoryName = directoryNames_[i];
}

// The order matters: services and the global pointer go first so that nobody finds a
// half-destroyed engine, then the held profiles and transforms, whose handles need an open
// library, and SpTerminate last. The inner block releases lock_ before the members are destroyed.
ColorEngine::~ColorEngine() {
    ColorEngineServices::Uninstall(this);
    if (gEngine.load() == this) gEngine.store(nullptr);
    {
        std::lock_guard<lumora::CountedLock<std::recursive_mutex>> guard(lock_);
        // Transforms and profiles still held by the engine go back to the
        // library before it closes.
        cache_.clear();
        registry_.clear();
        listeners_.clear();
        lookList_.clear();
        grayscaleLookList_.clear();
        outputList_.clear();
    }
    if (instance_) SpTerminate(&instance_);
    gInstance.store(0);
}

// Runs once per engine under lock_ and leaves its outcome in startupStatus_, 0 for success.
// Failures are recorded, not thrown, and an early return leaves the registry and lists empty.
void ColorEngine::Startup(int, int b) {
    std::lock_guard<lumora::CountedLock<std::recursive_mutex>> guard(lock_);
    startupStatus_ = SpInitialize(&instance_, nullptr, nullptr);
    if (startupStatus_ != SpStatSuccess) return;
    gInstance.store(instance_);
    if (!FindProfileDirectories()) {
        directoryCount_ = 1;
        // With no usable folder found, the library is asked once more so that its own status
        // becomes the startup result. If it succeeds, startup goes on with that single folder.
        startupStatus_ = SpProfileGetDefaultDB(1, kDirectoryChars, &directories_[0]);
        if (startupStatus_ != SpStatSuccess) return;
    }
    dataBase_ = ProfileDataBaseList{directoryCount_, directories_};
    // Aliases and exclusions must be in place before the first search, since AddProfile consults
    // both for every profile it is given.
    aliases_.Fill(b == 1);
    exclusions_.push_back(kExcluded);
    try {
        InitializeLooks();
        Initialize();
        LoadStaticProfileDescriptions();
        // Static profiles can replace registered ones under another description, and duplicates
        // may then vanish as well. Names listed earlier can therefore be stale, which is why both
        // lists are filtered again afterwards.
        RemoveDuplicateProfiles();
        while (RemoveUnregisteredNames(lookList_) != 0) {
        }
        while (RemoveUnregisteredNames(outputList_) != 0) {
        }
        grayscaleLookList_.clear();
        grayscaleLookList_.push_back(StaticProfileTable::Description(StaticProfileTable::kProductGrayscale));
        grayscaleLookList_.push_back(StaticProfileTable::Description(StaticProfileTable::kPortraitGrayscale));
        // The two static grayscale descriptions stay at the front, followed by the looks in their
        // sorted order. The test for \"B&W\" is case-sensitive.
        for (const std::string& look : lookList_)
            if (look.find("B&W") != std::string::npos) grayscaleLookList_.push_back(look);
        workingSpaceName_ = StaticProfileTable::Description(StaticProfileTable::kSRGB);
        startupStatus_ = 0;
    } catch (const YlmErrp& e) {
        // From here the status may be the code of a thrown error rather than an SpStatus, so it
        // need not be one of the library's own values.
        startupStatus_ = e.GetCode();
    }
}

// Fills at most two slots: the library's default folder if it exists, then the offered folders in
// order. If the default is missing and only the second offered folder exists, that one lands in
// slot 0 and the count is 1.
bool ColorEngine::FindProfileDirectories() {
    directoryCount_ = 1;
    SpStatus status = SpProfileGetDefaultDB(1, kDirectoryChars, &directories_[0]);
    if (status == SpStatNoDefaultDB || !FolderExists(directoryNames_[0])) directoryCount_ = 0;
    // The colour directory service and the system colour folder are one
    // folder here; a folder named twice counts once.
    auto offer = [&](const std::string& folder) {
        if (directoryCount_ > 1) return;
        if (!FitsSlot(folder)) return;
        char candidate[kDirectoryChars + 1] = {};
        // FitsSlot allows at most kDirectoryChars bytes, so the last byte of the zeroed array
        // stays the terminator. Copying the whole array into a slot also wipes any longer name
        // left there.
        std::memcpy(candidate, folder.c_str(), folder.size());
        if (!FolderExists(candidate)) return;
        if (directoryCount_ == 0) {
            std::memcpy(directoryNames_[0], candidate, sizeof candidate);
            directoryCount_ = 1;
        } else if (directoryCount_ == 1) {
            // The name is written before it is compared. When it repeats slot 0 the count stays 1,
            // so the slot is ignored and a later offer may overwrite it.
            std::memcpy(directoryNames_[1], candidate, sizeof candidate);
            if (strcasecmp(directoryNames_[0], directoryNames_[1]) != 0) directoryCount_ = 2;
        }
    };
    offer(lumora::Locations::ColorDir().string());
    offer((lumora::Locations::SystemDir() / "spool" / "drivers" / "color").string());
    return directoryCount_ > 0;
}

std::string ColorEngine::GetDirectory(int index) const {
    return index >= 0 && index < directoryCount_ ? std::string(directoryNames_[index]) : std::string();
}

// Registers the profiles a search finds and appends the names of those AddProfile accepted;
// excluded ones and older versions add no name. A failed search throws under the caller's
// operation name, while a single unreadable profile is merely skipped.
void ColorEngine::SearchAndRegister(const std::vector<ProfileSearchCriterion>& criteria, bool looksOnly,
                                    std::vector<std::string>& names, const char* operation) {
    std::vector<ProfileSearchCriterion> list = criteria;
    ProfileSearchList search{int32_t(list.size()), list.data()};
    std::vector<SpProfile> found(SP_MAX_SEARCH_RESULTS);
    int32_t count = 0;
    if (SpProfileSearch(instance_, &dataBase_, &search, found.data(), SP_MAX_SEARCH_RESULTS, &count) != SpStatSuccess)
        YLM_THROW(operation, NbErrColorProfileFailed);
    // The count steers indexing into found, which has exactly SP_MAX_SEARCH_RESULTS elements, so
    // it is held to that range.
    count = std::clamp<int32_t>(count, 0, SP_MAX_SEARCH_RESULTS);
    for (int32_t i = 0; i < count; ++i) {
        try {
            YlmRefPtr<ColorProfile> profile(new ColorProfile(found[i]));
            if (looksOnly) {
                int32_t exists = 0;
                if (SpTagExists(found[i], IccSignature("K011"), &exists) != SpStatSuccess || !exists) continue;
                SpTagValue tag{};
                if (SpTagGetById(found[i], IccSignature("K011"), &tag) != SpStatSuccess) continue;
                // The type code is read before SpTagFree gives the tag's contents back. A look is
                // recognised by a K011 tag that holds text; the text itself is not used here.
                const bool isLook = tag.typeCode == SpTagTypeText;
                SpTagFree(&tag);
                if (!isLook) continue;
            }
            if (AddProfile(YlmRefPtr<ColorSpaceDesc>(profile))) names.push_back(profile->Name());
        } catch (const YlmErrp&) {
            // A profile that cannot be read is skipped.
        }
    }
}

void ColorEngine::InitializeLooks() {
    const uint32_t orve = IccSignature("ORVE"), ocms = IccSignature("OCMS"), rgb = IccSignature("RGB ");
    SearchAndRegister({{SpSearchDeviceClass, IccSignature("scnr")},
                       {SpSearchDeviceManufacturer, orve},
                       {SpSearchConnectionSpace, IccSignature("Lab ")},
                       {SpSearchDataColorSpace, rgb},
                       {SpSearchPreferredCMM, ocms}},
                      true, lookList_, "ColorEngine::InitializeLooks");
    SearchAndRegister({{SpSearchDeviceClass, IccSignature("link")},
                       {SpSearchDeviceManufacturer, orve},
                       {SpSearchConnectionSpace, rgb},
                       {SpSearchDataColorSpace, rgb},
                       {SpSearchPreferredCMM, ocms}},
                      true, lookList_, "ColorEngine::InitializeLooks");
    while (RemoveUnregisteredNames(lookList_) != 0) {
    }
    // Sorting is stable, so names equal but for case keep the order in which the searches
    // delivered them.
    std::stable_sort(lookList_.begin(), lookList_.end(), ProfileNameLess);
    while (RemoveBlankNames(lookList_) != 0) {
    }
}

void ColorEngine::Initialize() {
    const uint32_t rgb = IccSignature("RGB ");
    for (const char* deviceClass : {"mntr", "prtr", "spac"}) {
        // IccSignature is given a five-character array, four letters and a terminator, the same
        // shape as the literals passed elsewhere.
        const char sig[5] = {deviceClass[0], deviceClass[1], deviceClass[2], deviceClass[3], 0};
        SearchAndRegister({{SpSearchDeviceClass, IccSignature(sig)}, {SpSearchDataColorSpace, rgb}}, false, outputList_,
                          "ColorEngine::Initialize");
    }
    RemoveUnregisteredNames(outputList_);
    std::stable_sort(outputList_.begin(), outputList_.end(), ProfileNameLess);
    while (RemoveBlankNames(outputList_) != 0) {
    }
}

// A static profile that cannot be loaded throws out of here and ends Startup with an error code,
// whereas a missing display profile only falls back to the sRGB name.
void ColorEngine::LoadStaticProfileDescriptions() {
    for (const std::string& file : StaticProfileTable::LoadOrder())
        StaticProfileTable::SetDescription(file, LoadStaticProfile(file));
    // A screen without a profile is no error: the sRGB description stands in.
    const std::string srgb = StaticProfileTable::Description(StaticProfileTable::kSRGB);
    YlmRefPtr<ColorSpaceDesc> display = GetDisplayProfile();
    StaticProfileTable::SetDisplayDescription(display ? display->Name() : srgb);
    workingSpaceName_ = srgb;
}

YlmRefPtr<ColorSpaceDesc> ColorEngine::GetDisplayProfile() {
    DisplayProfileHook hook;
    {
        // The hook is copied under its lock and called after the lock is released. It may then
        // call SetDisplayProfileHook itself without blocking on the non-recursive mutex.
        std::lock_guard<std::mutex> guard(gHookLock);
        hook = gDisplayHook;
    }
    return LoadDisplayProfile(hook ? hook() : std::string());
}

YlmRefPtr<ColorSpaceDesc> ColorEngine::GetUnnamedProfile() { return LoadDisplayProfile(std::string()); }

YlmRefPtr<ColorSpaceDesc> ColorEngine::LoadDisplayProfile(const std::string& file) {
    const SpFileProps props{};
    SpProfile handle = 0;
    if (SpProfileLoadProfile(instance_, file.c_str(), &props, &handle) != SpStatSuccess || !handle)
        return YlmRefPtr<ColorSpaceDesc>();
    try {
        YlmRefPtr<ColorSpaceDesc> profile(new ColorProfile(handle));
        // The result is ignored on purpose of the return value: the caller gets the loaded profile
        // even when the registry refuses it as excluded or no newer than one it holds.
        AddProfile(profile);
        return profile;
    } catch (const YlmErrp&) {
        // A profile whose description cannot be read is as good as none.
        return YlmRefPtr<ColorSpaceDesc>();
    }
}

// Loads the file from every folder instead of stopping at the first, leaving AddProfile to keep
// the highest version. With version 2 in one folder and 4 in the other under matching names, 4
// stays registered in either order, and the final lookup answers its name.
std::string ColorEngine::LoadStaticProfile(const std::string& fileName) {
    std::lock_guard<lumora::CountedLock<std::recursive_mutex>> guard(lock_);
    int loaded = 0;
    std::string lastName;
    for (int i = 0; i < directoryCount_; ++i) {
        std::string path = directoryNames_[i];
        if (!path.empty()) path += '/';
        path += fileName;
        SpProfile handle = 0;
        if (SpProfileLoadProfile(instance_, path.c_str(), &directories_[i].fileProps, &handle) != SpStatSuccess)
            continue;
        try {
            YlmRefPtr<ColorProfile> profile(new ColorProfile(handle));
            ++loaded;
            lastName = profile->Name();
            AddProfile(YlmRefPtr<ColorSpaceDesc>(profile));
        } catch (const YlmErrp&) {
            // Unreadable: as if it were not there.
        }
    }
    if (loaded > 0) {
        // A profile that could not be registered (its description is
        // excluded) is treated as missing.
        YlmRefPtr<ColorSpaceDesc> registered = FindProfileOrAlias(lastName);
        if (registered) return registered->Name();
    }
    YLM_THROW("ColorEngine::LoadStaticProfile", NbErrProfileNotFound);
}

// Answers the first folder's path that exists, otherwise the last path tried. The caller must
// therefore test Exists() on the result, as CheckStaticProfile does.
FilePathSpec ColorEngine::FindProfileFile(const std::string& fileName) {
    FilePathSpec last;
    for (int i = 0; i < directoryCount_; ++i) {
        FilePathSpec path(directoryNames_[i]);
        path.Append(fileName);
        if (path.Exists()) return path;
        last = path;
    }
    return last;
}

void ColorEngine::CheckStaticProfile(const std::string& fileName, std::vector<std::string>& missing) {
    try {
        if (!FindProfileFile(fileName).Exists()) missing.push_back(fileName);
    } catch (const YlmErrp&) {
        // A path that cannot even be built or examined is reported as missing, so one bad entry
        // does not stop the check of the others.
        missing.push_back(fileName);
    }
}

std::vector<std::string> ColorEngine::GetMissingStaticProfiles() {
    std::vector<std::string> missing;
    for (const std::string& file : StaticProfileTable::CheckOrder()) CheckStaticProfile(file, missing);
    return missing;
}

// Returns true only when the profile enters the registry. The first entry with a matching name
// decides: version 4 replaces version 2, but an equal or older version is refused. Exclusions
// compare the exact description, while matching also accepts case differences and aliases.
bool ColorEngine::AddProfile(const YlmRefPtr<ColorSpaceDesc>& desc) {
    std::lock_guard<lumora::CountedLock<std::recursive_mutex>> guard(lock_);
    auto* profile = dynamic_cast<ColorProfile*>(desc.Get());
    if (!profile) return false;
    const std::string name = profile->GetDescription();
    if (std::find(exclusions_.begin(), exclusions_.end(), name) != exclusions_.end()) return false;
    for (auto it = registry_.begin(); it != registry_.end(); ++it) {
        if (!ProfileNamesMatch(it->first, profile->Name())) continue;
        if (profile->Version() <= it->second->Version()) return false;
        // Erasing invalidates the iterator, so the method returns from this branch without
        // continuing the loop. The old key may differ from the new description, hence erase and
        // insert rather than assignment.
        registry_.erase(it);
        registry_[name] = YlmRefPtr<ColorProfile>(profile);
        return true;
    }
    registry_[name] = YlmRefPtr<ColorProfile>(profile);
    return true;
}

// Compares every pair of entries and keeps the higher version, or the earlier entry on a tie.
// Returns how many matching pairs it met.
int ColorEngine::RemoveDuplicateProfiles() {
    int pairs = 0;
    bool restart = true;
    while (restart) {
        restart = false;
        for (auto a = registry_.begin(); a != registry_.end() && !restart; ++a) {
            for (auto b = std::next(a); b != registry_.end(); ++b) {
                if (!ProfileNamesMatch(a->first, b->first)) continue;
                ++pairs;
                if (a->second->Version() < b->second->Version()) {
                    // Erasing the outer entry invalidates a, so the scan starts over from the
                    // beginning. Erasing b below needs no restart: a lies before it, and std::prev
                    // lets the loop's increment land on the entry after the erased one.
                    registry_.erase(a);
                    restart = true;
                    break;
                }
                b = std::prev(registry_.erase(b));
            }
        }
    }
    return pairs;
}

// Looks names up as exact registry keys, without aliases or case folding. One pass removes all
// strays, so the callers' loops end on the next call, which returns 0.
int ColorEngine::RemoveUnregisteredNames(std::vector<std::string>& names) {
    const size_t before = names.size();
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const std::string& n) { return registry_.find(n) == registry_.end(); }),
                names.end());
    return int(before - names.size());
}

int ColorEngine::RemoveBlankNames(std::vector<std::string>& names) {
    const size_t before = names.size();
    // Only a name of exactly one space counts as blank; an empty name stays.
    names.erase(std::remove(names.begin(), names.end(), std::string(" ")), names.end());
    return int(before - names.size());
}

YlmRefPtr<ColorSpaceDesc> ColorEngine::FindProfile(const std::string& description) {
    std::lock_guard<lumora::CountedLock<std::recursive_mutex>> guard(lock_);
    auto it = registry_.find(description);
    return it == registry_.end() ? YlmRefPtr<ColorSpaceDesc>() : YlmRefPtr<ColorSpaceDesc>(it->second.Get());
}

// An exact description wins; only then is the registry scanned for the first entry equal by case
// or alias.
YlmRefPtr<ColorSpaceDesc> ColorEngine::FindProfileOrAlias(const std::string& description) {
    std::lock_guard<lumora::CountedLock<std::recursive_mutex>> guard(lock_);
    if (YlmRefPtr<ColorSpaceDesc> found = FindProfile(description)) return found;
    for (const auto& entry : registry_)
        if (ProfileNamesMatch(entry.first, description)) return YlmRefPtr<ColorSpaceDesc>(entry.second.Get());
    return YlmRefPtr<ColorSpaceDesc>();
}

bool ColorEngine::ProfileNamesMatch(const std::string& a, const std::string& b) const {
    if (a == b) return true;
    const std::string ua = Upper(a), ub = Upper(b);
    // Aliases are asked in both directions, so the answer does not depend on the order of the
    // arguments. They are given the upper-case forms.
    return ua == ub || aliases_.Maps(ua, ub) || aliases_.Maps(ub, ua);
}

// Ignores ASCII case, so \"alpha\" sorts before \"Beta\", which a plain byte comparison would
// reverse.
bool ColorEngine::ProfileNameLess(const std::string& a, const std::string& b) { return Upper(a) < Upper(b); }

std::vector<std::string> ColorEngine::GetLookList() {
    std::lock_guard<lumora::CountedLock<std::recursive_mutex>> guard(lock_);
    return lookList_;
}

std::vector<std::string> ColorEngine::GetGrayscaleLookList() {
    std::lock_guard<lumora::CountedLock<std::recursive_mutex>> guard(lock_);
    return grayscaleLookList_;
}

std::vector<std::string> ColorEngine::GetOutputProfileList() {
    std::lock_guard<lumora::CountedLock<std::recursive_mutex>> guard(lock_);
    return outputList_;
}

std::string ColorEngine::GetWorkingSpaceName() {
    std::lock_guard<lumora::CountedLock<std::recursive_mutex>> guard(lock_);
    return workingSpaceName_;
}

void ColorEngine::SetWorkingSpaceName(const std::string& description) {
    std::vector<ColorEngineCB*> listeners;
    {
        std::lock_guard<lumora::CountedLock<std::recursive_mutex>> guard(lock_);
        // An unchanged name notifies nobody. A listener that sets the same name again from its
        // callback therefore ends here instead of recursing.
        if (description == workingSpaceName_) return;
        workingSpaceName_ = description;
        listeners = listeners_;
    }
    // Outside the lock, so a listener may ask the engine anything; one that
    // went away during an earlier call is skipped.
    for (ColorEngineCB* listener : listeners)
        if (IsListening(listener)) listener->ColorEngineChanged(description);
}

void ColorEngine::AddListener(ColorEngineCB* listener) {
    std::lock_guard<lumora::CountedLock<std::recursive_mutex>> guard(lock_);
    // Null and repeated listeners are ignored, so each gets one call per change. The list holds
    // plain pointers: a listener has to be removed before it is destroyed.
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void ColorEngine::RemoveListener(ColorEngineCB* listener) {
    std::lock_guard<lumora::CountedLock<std::recursive_mutex>> guard(lock_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

bool ColorEngine::IsListening(ColorEngineCB* listener) {
    std::lock_guard<lumora::CountedLock<std::recursive_mutex>> guard(lock_);
    return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

std::string ColorEngine::GetErrorText(SpStatus status) {
    // The zeroed buffer gives an empty text if the library writes nothing, and a message that was
    // cut to fit is still returned.
    char buffer[512] = {};
    SpGetErrorText(status, sizeof buffer, buffer);
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

bool ColorEngine::InitThread() { return SpInitThread(instance_, nullptr, nullptr) == SpStatSuccess; }

bool ColorEngine::TermThread() { return SpTermThread(instance_) == SpStatSuccess; }

void ColorEngine::SetCacheLimit(int limit) {
    std::lock_guard<lumora::CountedLock<std::recursive_mutex>> guard(lock_);
    // Takes effect at the next transform GetTransform builds, not at once; zero or a negative
    // value means no limit.
    cacheLimit_ = limit;
}

YlmRefPtr<ColorTransform> ColorEngine::GetTransform(const std::vector<ProfileChainEntry>& chain, int flags) {
    std::lock_guard<lumora::CountedLock<std::recursive_mutex>> guard(lock_);
    // Tries the cheap comparison first, because gathering the ICC bytes of each supplied profile
    // costs far more than a hit here.
    for (const TransformCacheEntry& entry : cache_)
        if (entry.Matches(chain, flags)) return entry.transform;
    // Each image of a sheet may bring its own copy of one profile: compared
    // by their bytes, the images share one transform rather than building
    // and keeping one each.
    std::vector<std::vector<uint8_t>> bytes(chain.size());
    for (size_t i = 0; i < chain.size(); ++i) {
        if (!chain[i].profile) continue;
        try {
            bytes[i] = chain[i].profile->GetICCData();
        } catch (const YlmErrp&) {
            // Without its bytes a profile is only ever the same as itself.
        }
    }
    for (const TransformCacheEntry& entry : cache_)
        if (entry.Matches(chain, flags, &bytes)) return entry.transform;
    std::vector<YlmRefPtr<ColorTransform>> singles;
    std::vector<SpXform> handles;
    for (const ProfileChainEntry& entry : chain) {
        // A profile carried by the entry takes precedence; otherwise its description must be an
        // exact registry key, as FindProfile does not try aliases.
        YlmRefPtr<ColorSpaceDesc> desc = entry.profile ? entry.profile : FindProfile(entry.description);
        auto* profile = dynamic_cast<ColorProfile*>(desc.Get());
        // A profile that is not registered, or a transform the library
        // refuses, makes the chain one that cannot be combined.
        if (!profile) YLM_THROW("ColorEngine::GetTransform", NbErrColorEngineInitFailed);
        YlmRefPtr<ColorTransform> single = profile->GetTransform(entry.kind);
        if (!single) YLM_THROW("ColorEngine::GetTransform", NbErrColorEngineInitFailed);
        // The cast is unchecked and relies on ColorProfile::GetTransform returning a CmsTransform.
        handles.push_back(static_cast<CmsTransform*>(single.Get())->GetHandle());
        // Holds a reference to each single transform, so the raw handles collected beside it stay
        // valid until SpCombineXforms has used them.
        singles.push_back(single);
    }
    SpXform combined = 0;
    int32_t failedIndex = 0;
    if (SpCombineXforms(int32_t(handles.size()), handles.data(), &combined, &failedIndex, nullptr, nullptr) !=
        SpStatSuccess)
        YLM_THROW("ColorEngine::GetTransform", NbErrColorEngineInitFailed);
    YlmRefPtr<ColorTransform> transform(new CmsTransform(YlmRefPtr<ColorSpaceDesc>(), 0, combined, true));
    if (cacheLimit_ > 0)
        while (cache_.size() >= size_t(cacheLimit_)) cache_.pop_front();
    cache_.push_back(TransformCacheEntry{chain, flags, transform, std::move(bytes)});
    return transform;
}

void ColorEngine::Evaluate(SpXform transform, const PixelLayout& source, const PixelLayout& destination) {
    auto convert = [](const PixelLayout& in) {
        SpPixelLayout out{};
        out.sampleType = in.sampleType;
        out.columns = in.columns;
        out.rows = in.rows;
        out.columnOffset = in.columnOffset;
        out.rowOffset = in.rowOffset;
        out.channels = in.channels;
        // Three channel pointers are copied; the other seven of the library's ten stay null from
        // the initialiser.
        for (int i = 0; i < 3; ++i) out.base[i] = in.base[i];
        return out;
    };
    const SpPixelLayout from = convert(source), to = convert(destination);
    if (SpEvaluate(transform, &from, &to, nullptr, nullptr) != SpStatSuccess)
        YLM_THROW("ColorEngine::Evaluate", NbErrColorEvaluateFailed);
}

// Writes one gray channel from three, or from the first alone when firstChannel is set, converting
// the bit depth on the way. All three source pointers are required in either case, and zero rows
// or columns succeed without writing.
void ColorEngine::RGBColorToGrayscale(const PixelLayout& source, const PixelLayout& destination, bool firstChannel) {
    auto bitsOf = [](int sampleType) {
        return sampleType == PixelSample8        ? 8
               : sampleType == PixelSample12in16 ? 12
               : sampleType == PixelSample16     ? 16
                                                 : 0;
    };
    const int fromBits = bitsOf(source.sampleType), toBits = bitsOf(destination.sampleType);
    if (source.channels != 3 || destination.channels != 1 || source.columns != destination.columns ||
        source.rows != destination.rows || fromBits == 0 || toBits == 0 || source.columns < 0 || source.rows < 0 ||
        !source.base[0] || !source.base[1] || !source.base[2] || !destination.base[0])
        YLM_THROW("ColorEngine::RGBColorToGrayscale", NbErrColorEvaluateFailed);
    // Offsets of 16-bit samples lose their lowest bit, so 7 becomes 6 and -3 becomes -4. Widening
    // to 64 bits keeps the row and column products from overflowing.
    auto offset = [](int32_t v, int bits) { return bits == 8 ? int64_t(v) : int64_t(v & ~1); };
    const int64_t sc = offset(source.columnOffset, fromBits), sr = offset(source.rowOffset, fromBits);
    const int64_t dc = offset(destination.columnOffset, toBits), dr = offset(destination.rowOffset, toBits);
    auto read = [&](const void* base, int64_t at) -> uint32_t {
        const uint8_t* p = static_cast<const uint8_t*>(base) + at;
        if (fromBits == 8) return *p;
        uint16_t v;
        // Copied bytewise because the base pointer itself may be odd; the sample is read in native
        // byte order.
        std::memcpy(&v, p, 2);
        return v;
    };
    for (int32_t r = 0; r < source.rows; ++r) {
        for (int32_t c = 0; c < source.columns; ++c) {
            const int64_t at = r * sr + c * sc;
            uint32_t gray;
            if (firstChannel) {
                gray = read(source.base[0], at);
            } else {
                const double first = read(source.base[0], at), second = read(source.base[1], at),
                             third = read(source.base[2], at);
                // The weighted sum is cut to a whole number, not rounded: 200, 100, 50 gives 58.7
                // + 59.8 + 5.7 = 124.2, stored as 124.
                gray = uint32_t((0.587 * second + 0.299 * first) + 0.114 * third);
            }
            // Depth changes by shifting: an 8-bit 124 becomes 31744 in 16 bits, and a 12-bit 4095
            // becomes 255 in 8 bits.
            if (toBits > fromBits)
                gray <<= (toBits - fromBits);
            else if (fromBits > toBits)
                gray >>= (fromBits - toBits);
            uint8_t* d = static_cast<uint8_t*>(destination.base[0]) + r * dr + c * dc;
            if (toBits == 8) {
                *d = uint8_t(gray);
            } else {
                const uint16_t v = uint16_t(gray);
                std::memcpy(d, &v, 2);
            }
        }
    }
}

} // namespace NimbalCore
