/*
 * Decides from an image's parameters whether each balance item is enabled and ticked. Every public
 * function passes StateOf two tests, one for the balance types that belong to its item and one for
 * whether there is a balance to switch to. StateOf alone fixes the order in which they count.
 */
#include "BalanceUIState.h"

namespace {

using NimbalCore::ImageProcessParam;
using Type = ImageProcessParam::BalanceType;

bool AnyNonZero(const uint16_t (&triple)[3]) { return triple[0] || triple[1] || triple[2]; }

// The shared rule: no balance disables, the item's own type checks and
// enables, anything else enables when the item has something to apply.
void StateOf(const ImageProcessParam* params, bool& enable, bool& check, bool (*ownType)(Type),
             bool (*available)(const ImageProcessParam&)) {
    // Both results are cleared first, so each early return leaves them defined.
    enable = false;
    check = false;
    if (!params) return;
    const Type type = params->balanceType;
    if (type == ImageProcessParam::BalanceNone) return;
    // Tested before availability: a custom balance in force stays enabled and ticked even when its
    // triple is 0, 0, 0.
    if (ownType(type)) {
        enable = true;
        check = true;
        return;
    }
    enable = available(*params);
}

} // namespace

void GetPresetBalanceUIState(const ImageProcessParam* params, bool& enable, bool& check) {
    // The range test relies on the preset types being numbered without a gap from BalanceDaylight
    // to BalanceFlash; another type placed between them would tick this item.
    StateOf(
        params, enable, check,
        [](Type t) { return t >= ImageProcessParam::BalanceDaylight && t <= ImageProcessParam::BalanceFlash; },
        [](const ImageProcessParam&) { return true; });
}

void GetCustomBalanceUIState(const ImageProcessParam* params, bool& enable, bool& check) {
    StateOf(
        params, enable, check, [](Type t) { return t == ImageProcessParam::BalanceCustom; },
        [](const ImageProcessParam& p) { return AnyNonZero(p.customBalance); });
}

void GetAutoBalanceUIState(const ImageProcessParam* params, bool& enable, bool& check) {
    StateOf(
        params, enable, check, [](Type t) { return t == ImageProcessParam::BalanceAuto; },
        [](const ImageProcessParam& p) { return AnyNonZero(p.autoBalance); });
}

void GetClickBalanceUIState(const ImageProcessParam* params, bool& enable, bool& check) {
    StateOf(
        params, enable, check, [](Type t) { return t == ImageProcessParam::BalanceClick; },
        [](const ImageProcessParam& p) { return AnyNonZero(p.clickBalance); });
}
