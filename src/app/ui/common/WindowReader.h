#pragma once
// The reader thread of a window (WindowWorker) whose answers come back
// through the application's event queue, with the colour engine set up for
// its renders. Without an application the answers are lost.
#include "WindowWorker.h"

#include <wx/app.h>

#include <functional>
#include <memory>

inline std::unique_ptr<WindowWorker> MakeWindowReader() {
    return std::make_unique<WindowWorker>(
        [](const std::function<void()>& task) {
            if (wxTheApp) wxTheApp->CallAfter(task);
        },
        WindowWorker::Rendering());
}
