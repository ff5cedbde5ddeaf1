#pragma once
// The working space's output mode (item 31), which the Preferences offer
// for rendered TIFF files. An installation that only has the older "TIFF
// Output Mode" (item 26) is migrated into items 31 and 32 the first time.

// The values are the numbers the setting stores.
enum class WorkingSpaceOutputMode : int {
    Unknown = -1, // never set, or an older setting that could not be migrated
    LinearMode = 0,
    RenderToRgbWorkingSpace = 1,
};

void GetWorkingSpaceOutputMode(WorkingSpaceOutputMode& mode);
