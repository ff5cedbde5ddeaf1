#pragma once
// The Lighting submenu: Daylight, Tungsten, Fluorescent and Flash for the
// images of the document.
#include "ImageCommandDocument.h"
#include "ImageProcessParam.h"

class LightingCommand {
public:
    // lighting: daylight, tungsten, fluorescent or flash.
    static void Run(ImageCommandDocument& document, NimbalCore::ImageProcessParam::Lighting lighting);
};
