#include "OpenSelectedCommand.h"

#include "Image.h"
#include "ImageRendering.h"

#include <mutex>
#include <string>
#include <vector>

void OpenSelectedCommand::Run(SheetDocument& sheet, const std::function<void(const std::string& path)>& open) {
    std::vector<std::string> paths;
    {
        std::lock_guard<SheetLock> guard(sheet.DocumentLock());
        for (NimbalCore::ImageRendering* rendering : sheet.GetSelectedImages()) {
            const NimbalCore::ImageRef image = rendering ? *rendering->GetImage() : NimbalCore::ImageRef();
            if (image) paths.push_back(image->GetFilePathSpec().GetPath());
        }
    }
    // Opened with the sheet's lock let go: a preview's render pumps its
    // progress window, and the folder's watcher waits for the lock.
    for (const std::string& path : paths) open(path);
}
