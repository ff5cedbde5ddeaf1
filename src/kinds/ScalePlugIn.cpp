/*
 * Keeps the process's one scale plug-in and ties its life to the image pool. InstallPoolBinding
 * hands the pool two calls: one creates the object, sets the scaler factory and loads, the other
 * undoes this. gLock guards the shared pointer, while the image pool's load mutex serialises the
 * loads and unloads themselves.
 */
#include "ScalePlugIn.h"

#include "ExportScaler.h"
#include "FiltHost.h"
#include "Image.h"
#include "ImageScaler.h"
#include "NbErrorCodes.h"

#include <cstring>
#include <mutex>

namespace NimbalCore {

namespace {

std::mutex gLock;
ScalePlugIn* gPlugIn = nullptr;

std::unique_ptr<ExportScaler> MakeImageScaler() { return std::make_unique<ImageScaler>(); }

} // namespace

ScalePlugIn::~ScalePlugIn() {
    if (IsLoaded()) Unload();
}

int32_t ScalePlugIn::Load() {
    // CreateWithPool and ReleaseWithPool arrive here and in Unload already holding gLock; taking
    // the two locks in the opposite order elsewhere could deadlock.
    const std::lock_guard<std::mutex> loads(Image::PlugInLoads());
    if (IsLoaded()) return NbErrScalerNotLoaded;
    std::memset(&procs_, 0, sizeof procs_);
    std::memset(&info_, 0, sizeof info_);
    VxFiltPlugIn h = 0;
    const VxFiltStatus s = FiltHostLoadPlugIn(name_, &h, &procs_, &info_);
    if (s == VxFiltSuccess) {
        handle_ = h;
        loader_ = std::this_thread::get_id();
        return 0;
    }
    // A plug-in that failed to describe itself comes back bound: it is
    // unloaded again, not left behind in the process.
    if (h) FiltHostUnloadPlugIn(h);
    handle_ = 0;
    std::memset(&procs_, 0, sizeof procs_);
    std::memset(&info_, 0, sizeof info_);
    return s == VxFiltErrLoad ? NbErrScalerMissing : NbErrScalerNotLoaded;
}

int32_t ScalePlugIn::Unload() {
    const std::lock_guard<std::mutex> loads(Image::PlugInLoads());
    if (!IsLoaded()) return NbErrScalerNotLoaded;
    // Close is called through the table while the library is still loaded. The handle is cleared
    // even if the host then fails, so a second Unload reports nothing loaded.
    if (procs_.close) procs_.close(handle_);
    const VxFiltStatus s = FiltHostUnloadPlugIn(handle_);
    handle_ = 0;
    std::memset(&procs_, 0, sizeof procs_);
    return s == VxFiltSuccess ? 0 : NbErrScalerNotLoaded;
}

ScalePlugIn* ScalePlugIn::Get() {
    std::lock_guard<std::mutex> guard(gLock);
    return gPlugIn;
}

int ScalePlugIn::CreateWithPool() {
    std::lock_guard<std::mutex> guard(gLock);
    if (!gPlugIn) gPlugIn = new ScalePlugIn;
    SetExportScalerFactory(&MakeImageScaler);
    // A failed load keeps the object and the factory, so Get may return a plug-in that is not
    // loaded; a later call tries again on the same object.
    return gPlugIn->Load();
}

int ScalePlugIn::ReleaseWithPool() {
    std::lock_guard<std::mutex> guard(gLock);
    SetExportScalerFactory(nullptr);
    int result = 0;
    if (gPlugIn) {
        // Unloaded here, not left to the destructor, which would drop the result code.
        if (gPlugIn->IsLoaded()) result = gPlugIn->Unload();
        delete gPlugIn;
        gPlugIn = nullptr;
    }
    return result;
}

void ScalePlugIn::InstallPoolBinding() { Image::SetScalePlugInBinding(&CreateWithPool, &ReleaseWithPool); }

} // namespace NimbalCore
