#include "WorkingSpaceOutputMode.h"

#include "ColorEngine.h"
#include "ProfileItemManager.h"
#include "StaticProfileTable.h"

void GetWorkingSpaceOutputMode(WorkingSpaceOutputMode& mode) {
    using Mode = WorkingSpaceOutputMode;
    ProfileItemManager pm;
    int old = -1;
    pm.GetInt(PI_TIFF_OUTPUT_MODE, old);
    int stored = -1;
    pm.GetInt(PI_WORKING_SPACE_OUTPUT_MODE, stored);
    mode = static_cast<Mode>(stored);
    if (mode != Mode::Unknown) return;
    switch (old) {
    case -1:
    case 0:
        pm.SetString(PI_WORKING_SPACE_NAME, ProfileItemManager::kDefaultWorkingSpace);
        mode = Mode::RenderToRgbWorkingSpace;
        break;
    case 1: {
        // The older setting meant the ProPhoto space: store the description
        // its profile is registered under, so later reads find it. Without
        // that profile the name stays as it is.
        NimbalCore::ColorEngine::Instance(0, 1);
        const std::string proPhoto =
            NimbalCore::StaticProfileTable::Description(NimbalCore::StaticProfileTable::kProPhotoRGB);
        if (!proPhoto.empty()) pm.SetString(PI_WORKING_SPACE_NAME, proPhoto);
        mode = Mode::RenderToRgbWorkingSpace;
        break;
    }
    case 2: mode = Mode::LinearMode; break;
    default: mode = Mode::Unknown; break;
    }
    pm.SetInt(PI_WORKING_SPACE_OUTPUT_MODE, static_cast<int>(mode));
}
