#pragma once
// The Look submenu of the main menu and of the image context menus: one
// item per look the focused image offers (ids from 45000, translated
// names, the current look checked), or a greyed submenu holding one blank
// item when the image's look cannot change. Choosing an item gives that
// look to the document's images in one step.
#include "ImageCommandDocument.h"
#include "ImageRendering.h"
#include "MenuSeam.h"

class LookMenu {
public:
    static constexpr int kFirstCommand = 45000;
    static constexpr int kLastCommand = 45200;

    // Rebuilds the submenu at position of the menu for the rendering (none:
    // the submenu is greyed and left as it is).
    static void Rebuild(MenuSeam& menu, int position, NimbalCore::ImageRendering* rendering);
    // Finds the submenu (its first item is 45000) and rebuilds it; nothing
    // when the menu has none.
    static void Prepare(MenuSeam& menu, NimbalCore::ImageRendering* rendering);
    struct ItemState {
        bool enable = false;
        bool check = false;
    };
    // An item of the submenu: enabled when it names a look of an image that
    // can change its look; checked when that look is the rendering's.
    static ItemState Item(NimbalCore::ImageRendering* rendering, int command);
    // Command 45000 + k: look k of the focused image; nothing without one
    // or past its list.
    static void Run(ImageCommandDocument& document, int command);
};
