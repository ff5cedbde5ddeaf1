#pragma once
// An image context menu resource made into the popup a view shows, its
// texts translated as they are added.
#include "ImageContextMenuResource.h"

class wxMenu;

void AppendContextMenu(wxMenu& menu, const std::vector<ContextMenuEntry>& entries);
