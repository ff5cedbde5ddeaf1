#pragma once
// Whether each of the Image Controls bar's four balance items (32812 Preset,
// 32814 Custom, 32815 Auto, 32816 Click) is enabled and ticked. Without
// parameters (a null pointer) an item is off and unticked; balance type 7
// turns all four off.
#include "ImageProcessParam.h"

void GetPresetBalanceUIState(const NimbalCore::ImageProcessParam* params, bool& enable, bool& check);
void GetCustomBalanceUIState(const NimbalCore::ImageProcessParam* params, bool& enable, bool& check);
void GetAutoBalanceUIState(const NimbalCore::ImageProcessParam* params, bool& enable, bool& check);
void GetClickBalanceUIState(const NimbalCore::ImageProcessParam* params, bool& enable, bool& check);
