#include "OpenSelectedCommand.h"

#include "Image.h"
#include "ImageRendering.h"

#include <mutex>

void OpenSelectedCommand::Run(SheetDocument& sheet, const std::function<void(const std::string& path)>& open) {
    std::lock_guard<std::recursive_mutex> guard(sheet.DocumentLock());
    for (NimbalCore::ImageRendering* rendering : sheet.GetSelectedImages()) {
        const NimbalCore::ImageRef image = rendering ? *rendering->GetImage() : NimbalCore::ImageRef();
        if (image) open(image->GetFilePathSpec().GetPath());
    }
}
