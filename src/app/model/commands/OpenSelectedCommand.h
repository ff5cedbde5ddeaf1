#pragma once
// Open Selected Images: each selected slide's image opens in its preview
// (a preview that shows the file already comes to the front).
#include "SheetDocument.h"

#include <functional>
#include <string>

class OpenSelectedCommand {
public:
    // open: the application's opening of a document by path. Runs under the
    // sheet's document lock, in selection order.
    static void Run(SheetDocument& sheet, const std::function<void(const std::string& path)>& open);
};
