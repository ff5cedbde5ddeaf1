/*
 * Rounds a level, then swaps in the full-precision reference that rounds the same; the last match
 * wins.
 */
#include "ToneLevelSnap.h"

#include "ImageProcessParam.h"

float SnapLevel(float level, const float (&references)[3]) {
    float snapped = NimbalCore::ImageProcessParam::RoundLevel(level);
    const float rounded = snapped;
    for (float reference : references)
        if (NimbalCore::ImageProcessParam::RoundLevel(reference) == rounded) snapped = reference;
    return snapped;
}
