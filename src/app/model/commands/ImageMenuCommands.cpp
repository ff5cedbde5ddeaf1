/*
 * Lists the Image menu's command ids and sends each to the class that carries it out. Ids joins
 * the menu's own commands with those of AdjustmentCommands, and Run follows the same split: its
 * switch covers the menu's own ids and the default hands the others on. An id added to MenuIds
 * therefore needs a case in Run as well, or it ends up with AdjustmentCommands.
 */
#include "ImageMenuCommands.h"

#include "AdjustmentCommands.h"
#include "AutomaticSettingsCommand.h"
#include "BalanceCommand.h"
#include "ImageCommandIds.h"
#include "LightingCommand.h"
#include "NoiseLevelCommand.h"
#include "RotateCommand.h"
#include "TagCommand.h"

// The moiré item is not in this list, although Checkable covers it. The list is built on the first
// call and lives until the program ends, so callers may keep the reference.
const std::vector<int>& ImageMenuCommands::MenuIds() {
    static const std::vector<int> ids{kCmdOriginalSettings,
                                      kCmdAutoScene,
                                      kCmdAutoExposure,
                                      kCmdBalancePreset,
                                      kCmdBalanceAuto,
                                      kCmdBalanceClick,
                                      kCmdBalanceCustom,
                                      kCmdLightingDaylight,
                                      kCmdLightingTungsten,
                                      kCmdLightingFluorescent,
                                      kCmdLightingFlash,
                                      kCmdNoiseOff,
                                      kCmdNoiseLow,
                                      kCmdNoiseMedium,
                                      kCmdRotateCcw,
                                      kCmdRotateCw,
                                      kCmdTag,
                                      kCmdUntag};
    return ids;
}

const std::vector<int>& ImageMenuCommands::Ids() {
    // The lambda runs once, on the first call. It extends a copy, so MenuIds itself stays without
    // the dialogs' ids.
    static const std::vector<int> all = [] {
        std::vector<int> list = MenuIds();
        const std::vector<int>& dialogs = AdjustmentCommands::Ids();
        list.insert(list.end(), dialogs.begin(), dialogs.end());
        return list;
    }();
    return all;
}

// The two range tests rely on consecutive ids: 32787 to 32790 for lighting and 33100 to 33103 for
// noise. A new id numbered inside a range would become checkable by itself. The rotation and
// automatic items do not count as checkable.
bool ImageMenuCommands::Checkable(int id) {
    return (id >= kCmdLightingDaylight && id <= kCmdLightingFlash) || id == kCmdBalancePreset ||
           id == kCmdBalanceAuto || id == kCmdBalanceClick || id == kCmdBalanceCustom ||
           (id >= kCmdNoiseOff && id <= kCmdNoiseMoire) || id == kCmdTag || id == kCmdUntag;
}

// True from the cases here means that the id has a handler, not that an image changed: the
// commands' own results are not passed on.
bool ImageMenuCommands::Run(ImageCommandDocument& document, int id) {
    switch (id) {
    case kCmdOriginalSettings:
    case kCmdAutoScene:
    case kCmdAutoExposure: AutomaticSettingsCommand::Run(document, id); return true;
    case kCmdBalancePreset:
    case kCmdBalanceAuto:
    case kCmdBalanceClick:
    case kCmdBalanceCustom: BalanceCommand::Run(document, id); return true;
    case kCmdLightingDaylight:
        LightingCommand::Run(document, NimbalCore::ImageProcessParam::LightingDaylight);
        return true;
    case kCmdLightingTungsten:
        LightingCommand::Run(document, NimbalCore::ImageProcessParam::LightingTungsten);
        return true;
    case kCmdLightingFluorescent:
        LightingCommand::Run(document, NimbalCore::ImageProcessParam::LightingFluorescent);
        return true;
    case kCmdLightingFlash: LightingCommand::Run(document, NimbalCore::ImageProcessParam::LightingFlash); return true;
    case kCmdNoiseOff:
    case kCmdNoiseLow:
    case kCmdNoiseMedium: NoiseLevelCommand::Run(document, id); return true;
    case kCmdRotateCcw:
    // The flag is true for clockwise, so kCmdRotateCcw passes false; Tag and Untag share one
    // command in the same way.
    case kCmdRotateCw: RotateCommand::Run(document, id == kCmdRotateCw); return true;
    case kCmdTag:
    case kCmdUntag: TagCommand::Run(document, id == kCmdTag); return true;
    // The moiré id also lands here, as the noise cases above stop at medium. For an id unknown to
    // the switch the answer is whatever AdjustmentCommands returns.
    default: return AdjustmentCommands::Run(document, id);
    }
}
