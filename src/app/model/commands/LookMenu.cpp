/*
 * Ties command ids to looks by position: 45000 + k stands for entry k of the image's look list.
 * Rebuild fills the submenu from that list, Item answers for one id and Run passes the chosen name
 * to LookCommand. Each asks the image for the list again, so an id means the same look only while
 * the list keeps its order.
 */
#include "LookMenu.h"

#include "Image.h"
#include "LocalizedText.h"
#include "LookCommand.h"

namespace {

// Keeps the submenu findable by its first item when it lists no look.
void AppendBlank(MenuSeam& menu, int position) {
    menu.AppendToSubmenu(position, LookMenu::kFirstCommand, " ", false);
    menu.Enable(LookMenu::kFirstCommand, false);
}

} // namespace

void LookMenu::Rebuild(MenuSeam& menu, int position, NimbalCore::ImageRendering* rendering) {
    const NimbalCore::ImageRef image = rendering ? *rendering->GetImage() : NimbalCore::ImageRef();
    if (!image) {
        menu.EnableEntry(position, false);
        return;
    }
    menu.ClearSubmenu(position);
    if (!image->CanChangeLook()) {
        AppendBlank(menu, position);
        menu.EnableEntry(position, false);
        return;
    }
    menu.EnableEntry(position, true);
    const std::string current = rendering->GetProcessParam().GetLookName();
    const std::vector<std::string> looks = image->GetAvailableLooks();
    // The id range has room for 45200 - 45000 + 1 = 201 items, so a list of 250 looks shows its
    // first 201.
    const size_t reachable = std::min<size_t>(looks.size(), size_t(kLastCommand - kFirstCommand + 1));
    // The check compares the untranslated names; translation touches only the shown text.
    for (size_t i = 0; i < reachable; ++i)
        menu.AppendToSubmenu(position, kFirstCommand + int(i), TranslateString(looks[i]), looks[i] == current);
    // Without the blank item an empty list would leave no first id, and the next Prepare could not
    // find the submenu.
    if (reachable == 0) AppendBlank(menu, position);
}

void LookMenu::Prepare(MenuSeam& menu, NimbalCore::ImageRendering* rendering) {
    const int position = menu.FindSubmenuStartingWith(kFirstCommand);
    if (position >= 0) Rebuild(menu, position, rendering);
}

LookMenu::ItemState LookMenu::Item(NimbalCore::ImageRendering* rendering, int command) {
    const NimbalCore::ImageRef image = rendering ? *rendering->GetImage() : NimbalCore::ImageRef();
    if (!image || !image->CanChangeLook()) return {};
    const std::vector<std::string> looks = image->GetAvailableLooks();
    const int index = command - kFirstCommand;
    // With three looks, 45002 is the last id accepted; 45003 gives index 3 and the default state,
    // disabled and unchecked.
    if (index < 0 || size_t(index) >= looks.size()) return {};
    return {true, looks[size_t(index)] == rendering->GetProcessParam().GetLookName()};
}

void LookMenu::Run(ImageCommandDocument& document, int command) {
    NimbalCore::ImageRendering* focused = nullptr;
    if (!document.GetFocusedImage(&focused) || !focused) return;
    const NimbalCore::ImageRef image = *focused->GetImage();
    if (!image) return;
    const std::vector<std::string> looks = image->GetAvailableLooks();
    const int index = command - kFirstCommand;
    if (index < 0 || size_t(index) >= looks.size()) return;
    LookCommand::Run(document, looks[size_t(index)]);
}
