/*
 * Keeps each rendering twice, in one map by lower-cased file name and in another by capture time
 * and name; the sort mode picks the map that answers by index. Adding and removing change both
 * maps under the one lock, so that they list the same images. The private helpers take no lock and
 * rely on their caller holding it. A lookup by name returns the name map's copy whatever the mode,
 * so its pointer differs from one got by index in capture-time order.
 */
#include "ImageList.h"

#include "Image.h"
#include "NbErrorCodes.h"
#include "StCriticalSectionLock.h"
#include "YlmErrp.h"

#include <iterator>

namespace NimbalCore {

int ImageList::Count() {
    StCriticalSectionLock hold(lock_);
    return int(sortMode_ == 0 ? byName_.size() : byKey_.size());
}

std::string ImageList::MakeName(const ImageRef& image) { return ImageListKey::Lowered(image->GetFileName()); }

void ImageList::AddImage(ImageRendering* rendering) {
    StCriticalSectionLock hold(lock_);
    ImageListKey key(rendering);
    const std::string name = MakeName(*rendering->GetImage());
    // Both checks come first, so that a refusal leaves the two orders
    // holding the same entries.
    if (byName_.count(name) || byKey_.count(key)) YLM_THROW("ImageList::AddImage", NbErrAddImageFailed);
    byName_.emplace(name, *rendering);
    byKey_.emplace(key, *rendering);
    ResetPositions();
}

void ImageList::RemoveImage(int value, std::string name) {
    StCriticalSectionLock hold(lock_);
    name = ImageListKey::Lowered(name);
    const auto byName = byName_.find(name);
    const auto byKey = byKey_.find(ImageListKey(value, name));
    // Both entries are found before either is erased, so a miss in one map throws with nothing
    // removed.
    if (byName == byName_.end() || byKey == byKey_.end()) YLM_THROW("ImageList::RemoveImage(2)", NbErrImageNotListed);
    byName_.erase(byName);
    byKey_.erase(byKey);
    ResetPositions();
}

// Both keys are read from the rendering before anything is erased, so it may be a pointer this
// list handed out; such a pointer is dead afterwards.
void ImageList::RemoveImage(ImageRendering* rendering) {
    StCriticalSectionLock hold(lock_);
    const auto byName = byName_.find(MakeName(*rendering->GetImage()));
    const auto byKey = byKey_.find(ImageListKey(rendering));
    if (byName == byName_.end() || byKey == byKey_.end()) YLM_THROW("ImageList::RemoveImage", NbErrImageNotListed);
    byName_.erase(byName);
    byKey_.erase(byKey);
    ResetPositions();
}

ImageRendering* ImageList::GetImage(std::string name) {
    StCriticalSectionLock hold(lock_);
    const auto found = byName_.find(ImageListKey::Lowered(std::move(name)));
    if (found == byName_.end()) YLM_THROW("ImageList::GetImage", NbErrImageNotListed);
    return &found->second;
}

int ImageList::IndexOfName(const std::string& name) {
    StCriticalSectionLock hold(lock_);
    return PositionOf(byName_, byName_.find(ImageListKey::Lowered(name)));
}

int ImageList::IndexOf(ImageRendering* rendering) {
    StCriticalSectionLock hold(lock_);
    if (sortMode_ == 0) return PositionOf(byName_, byName_.find(MakeName(*rendering->GetImage())));
    if (sortMode_ == 1) return PositionOf(byKey_, byKey_.find(ImageListKey(rendering)));
    return 0;
}

bool ImageList::ContainsName(const std::string& name) {
    StCriticalSectionLock hold(lock_);
    return byName_.count(ImageListKey::Lowered(name)) != 0;
}

int ImageList::GetSortMode() {
    StCriticalSectionLock hold(lock_);
    return sortMode_;
}

void ImageList::SetSortMode(int mode) {
    StCriticalSectionLock hold(lock_);
    sortMode_ = mode;
}

ImageRendering* ImageList::operator[](int index) {
    StCriticalSectionLock hold(lock_);
    if (sortMode_ == 0) return At(byName_, nameRemembered_, index);
    if (sortMode_ == 1) return At(byKey_, keyRemembered_, index);
    return nullptr;
}

template <class Map> ImageRendering* ImageList::At(Map& map, Remembered<Map>& remembered, int index) {
    typename Map::iterator it;
    // After index 5, asking for 6 moves one entry on, while asking for 5 again walks five entries
    // from the start.
    if (remembered.valid && index == remembered.index + 1 && remembered.position != map.end()) {
        it = std::next(remembered.position);
    } else {
        it = map.begin();
        for (int step = 0; step < index && it != map.end(); ++step) ++it;
    }
    // A negative index skips the loop above and would otherwise yield the first entry. Throwing
    // here leaves the remembered position as it was.
    if (index < 0 || it == map.end()) YLM_THROW("ImageList::operator[]", NbErrImageNotListed);
    remembered.position = it;
    remembered.index = index;
    remembered.valid = true;
    return &it->second;
}

// A folder's scan adds its files in order, each asking for its place next:
// the walk goes from both ends at once and stops at the nearer one, so an
// entry near the end costs no walk through the whole list.
template <class Map> int ImageList::PositionOf(Map& map, typename Map::iterator at) {
    auto fromStart = map.begin();
    auto toEnd = at;
    int ahead = 0, behind = 0;
    for (;;) {
        if (fromStart == at) return ahead;
        // With ten entries and the wanted one at index 8, the walk to the end takes two steps and
        // gives 10 - 2 = 8. An absent entry starts at the end and gives the size.
        if (toEnd == map.end()) return int(map.size()) - behind;
        ++fromStart;
        ++ahead;
        ++toEnd;
        ++behind;
    }
}

// Must follow every change to the maps: an insertion can shift a remembered index, and an erase
// can leave its iterator dangling. In an empty map the position equals the end, which At checks
// before stepping on.
void ImageList::ResetPositions() {
    nameRemembered_ = {byName_.begin(), 0, true};
    keyRemembered_ = {byKey_.begin(), 0, true};
}

} // namespace NimbalCore
