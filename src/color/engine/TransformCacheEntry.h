#pragma once
// One combined transform the colour engine keeps: the chain it was built
// for, the caller's flags that keep otherwise equal requests apart, and the
// transform.
#include "ColorTransform.h"
#include "ProfileChainEntry.h"
#include "YlmRefPtr.h"

#include <cstdint>
#include <vector>

namespace NimbalCore {

struct TransformCacheEntry {
    std::vector<ProfileChainEntry> chain;
    int flags = 0;
    YlmRefPtr<ColorTransform> transform;
    // The bytes of each profile object the chain names (empty where it names
    // none): a profile read anew from every image's file, the same look
    // each time, is still the same profile.
    std::vector<std::vector<uint8_t>> profileBytes;

    // Same length, and entry by entry the same description (byte for byte),
    // kind and profile object. With the other chain's profile bytes, a
    // profile object of the same bytes counts as the same.
    bool Matches(const std::vector<ProfileChainEntry>& other, int otherFlags,
                 const std::vector<std::vector<uint8_t>>* otherBytes = nullptr) const {
        if (flags != otherFlags || chain.size() != other.size()) return false;
        for (size_t i = 0; i < chain.size(); ++i) {
            if (chain[i].description != other[i].description || chain[i].kind != other[i].kind) return false;
            if (chain[i].profile.Get() == other[i].profile.Get()) continue;
            if (!otherBytes || !chain[i].profile || !other[i].profile || profileBytes.size() != chain.size() ||
                otherBytes->size() != chain.size() || profileBytes[i].empty() || profileBytes[i] != (*otherBytes)[i])
                return false;
        }
        return true;
    }
};

} // namespace NimbalCore
