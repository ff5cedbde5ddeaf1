// ProImage's lifetime: construction, bringing the camera drivers and the
// folder plug-ins up and down again, and holding its file open.
#include "ProImage.h"

#include "ColorServices.h"
#include "ImagePool.h"
#include "Locations.h"
#include "NbErrorCodes.h"
#include "RawFileSession.h"
#include "RegularFile.h"
#include "YlmErrp.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace NimbalCore {

namespace {

// The context of a named driver lives here, not in the plug-in's own context_. That one stays 0
// through OpenDriver, so the plug-in's destructor does not terminate the driver a second time.
struct NamedDriver {
    YlmRefPtr<BBPlugIn> plugIn;
    int32_t context = 0;
};

NamedDriver gDrivers[3];
// The list is allocated once and never deleted, so no static destructor unloads the plug-ins at
// program exit; CloseWren4Driver empties it instead.
std::vector<YlmRefPtr<BBPlugIn>>& FolderList() {
    static auto* list = new std::vector<YlmRefPtr<BBPlugIn>>;
    return *list;
}

const char* const kOpenNames[3] = {"ProImage::OpenWren3Driver", "ProImage::OpenPloverDriver",
                                   "ProImage::OpenWren4Driver"};
// The kind-1 close names itself as the kind-0 close does.
const char* const kCloseNames[3] = {"ProImage::CloseWren3Driver", "ProImage::CloseWren3Driver",
                                    "ProImage::CloseWren4Driver"};

// The slot is filled before Bind is tried, so a failed open can leave a plug-in there.
// GetDriverPlugIn therefore goes by the context and not by the pointer.
int OpenDriver(int kind) {
    YlmRefPtr<LoadableModule> module = LoadableModule::CreateFromPath(ProImage::GetDriverLibraryName(kind));
    gDrivers[kind].plugIn = YlmRefPtr<BBPlugIn>(new BBPlugIn(module));
    if (!gDrivers[kind].plugIn->Bind()) YLM_THROW(kOpenNames[kind], NbErrLibraryFailed);
    const int status = gDrivers[kind].plugIn->Initialize(0, &gDrivers[kind].context);
    if (status == VrelErrInitRefused) YLM_THROW(kOpenNames[kind], NbErrDriverInitRefused);
    // A driver that reports it was already initialised counts as opened, unlike in
    // AddUsablePlugIn, where only 0 passes.
    if (status != 0 && status != VrelInitAlreadyDone) YLM_THROW(kOpenNames[kind], NbErrLibraryFailed);
    return 0;
}

void CloseDriver(int kind) {
    NamedDriver& d = gDrivers[kind];
    // A driver that was never opened, or is closed already, is passed over without an error.
    if (!d.plugIn || !d.plugIn->Terminate || d.context == 0) return;
    // The throw comes before the reset, so a driver that fails to close keeps its plug-in and
    // context. Images copy the context when they are built, so their driver calls have to be over
    // by now.
    if (d.plugIn->Terminate(d.context) != 0) YLM_THROW(kCloseNames[kind], NbErrLibraryFailed);
    d.plugIn.Reset();
    d.context = 0;
}

int32_t gHelperMinimum = 512;

} // namespace

void ProImage::SetHelperMinimumSize(int32_t pixels) { gHelperMinimum = pixels; }
int32_t ProImage::HelperMinimumSize() { return gHelperMinimum; }

const char* ProImage::GetDriverLibraryName(int kind) {
    switch (kind) {
    case Wren3: return "ZynWren3.dll";
    case Plover: return "ZynPlover.dll";
    case Wren4: return "ZynWren4.dll";
    default: return nullptr;
    }
}

int ProImage::OpenWren3Driver() { return OpenDriver(Wren3); }
int ProImage::OpenPloverDriver() { return OpenDriver(Plover); }
int ProImage::OpenWren4Driver() { return OpenDriver(Wren4); }
void ProImage::CloseWren3Driver() { CloseDriver(Wren3); }
void ProImage::ClosePloverDriver() { CloseDriver(Plover); }
void ProImage::CloseWren4Driver() {
    // The folder plug-ins go with the last driver of the teardown, also when
    // that driver fails to close; each terminates its own context when its
    // last reference goes.
    struct ReleaseFolderPlugIns {
        ~ReleaseFolderPlugIns() { FolderList().clear(); }
    } release;
    CloseDriver(Wren4);
}

void ProImage::LoadPlugInFolder() {
    FilePathSpec folder((lumora::Locations::ProgramDir() / "PlugIns").string());
    if (!folder.Exists()) return;
    try {
        std::vector<YlmRefPtr<BBPlugIn>> found = BBPlugIn::LoadFolder(folder);
        // The new plug-ins are already initialised when the lists change places. The old ones
        // leave with found at the end of the block, and those no image holds terminate then.
        FolderList().swap(found);
    } catch (...) {
        // A folder that cannot be listed leaves the plug-ins as they were.
    }
}

void ProImage::InstallPoolSteps() {
    ImagePool::SetComponent(ImagePool::Wren3Driver, &OpenWren3Driver, &CloseWren3Driver);
    ImagePool::SetComponent(ImagePool::PloverDriver, &OpenPloverDriver, &ClosePloverDriver);
    ImagePool::SetComponent(ImagePool::Wren4Driver, &OpenWren4Driver, &CloseWren4Driver);
    // The scan has no closing step of its own: CloseWren4Driver above undoes it.
    ImagePool::SetPlugInFolderScan(&LoadPlugInFolder);
}

YlmRefPtr<BBPlugIn> ProImage::GetDriverPlugIn(int kind) {
    // FolderPlugIn (3) is out of range here and gets a null pointer, as does a named driver
    // without a context.
    if (kind < 0 || kind > 2 || gDrivers[kind].context == 0) return YlmRefPtr<BBPlugIn>();
    return gDrivers[kind].plugIn;
}

// This is the live list, which a scan or the Wren4 close changes; a caller that needs a plug-in
// longer should copy its counted pointer.
const std::vector<YlmRefPtr<BBPlugIn>>& ProImage::GetFolderPlugIns() { return FolderList(); }

ProImage::ProImage(const FilePathSpec& path, int kind) : Image(path), driverKind(kind) {
    // Plug-in and context are taken once, so the driver must be open before the image is built.
    // Otherwise the context stays 0 and Open refuses the file.
    if (kind >= 0 && kind <= 2) {
        plugIn = gDrivers[kind].plugIn;
        driverContext = gDrivers[kind].context;
    }
    fileType_ = 0;
    cameraMake_ = "Orvex";
    sourceBitDepth_ = 12;
    evenAlignedSharpening_ = false;
}

ProImage::ProImage(const FilePathSpec& path, const YlmRefPtr<BBPlugIn>& plugIn_)
    : Image(path), plugIn(plugIn_), driverKind(FolderPlugIn) {
    // Folder plug-ins keep their own context, set by InitializeContext, so it comes from the
    // plug-in and not from gDrivers.
    driverContext = plugIn ? plugIn->GetContext() : 0;
    fileType_ = 0;
    cameraMake_ = "Orvex";
    sourceBitDepth_ = 12;
    evenAlignedSharpening_ = false;
}

ProImage::~ProImage() {
    try {
        // Rendering ends first, before Close frees the references and the descriptor.
        EndRender();
        if (open_ || fileHandle >= 0 || imageRef != 0 || ioRef != 0) Close();
    } catch (...) {
        // Nothing more to give back.
    }
}

void ProImage::FreeReferences() {
    if (plugIn && plugIn->FreeRef) {
        // The image reference was allocated from the IO reference, so it is freed first. Both are
        // zeroed below, which makes a repeated call do nothing.
        if (imageRef != 0) plugIn->FreeRef(imageRef);
        if (ioRef != 0) plugIn->FreeRef(ioRef);
    }
    imageRef = 0;
    ioRef = 0;
}

int ProImage::Open() {
    openedReadWrite = false;
    try {
        if (!plugIn || !plugIn->AllocIORefFromFileHandleRef || !plugIn->AllocImage || driverContext == 0)
            YLM_THROW("ProImage::Open", NbErrImageFileOpenFailed);
        if (ioRef == 0) {
            const bool readWrite = wantReadWrite && !IsReadOnly();
            int fd = lumora::RegularFile::open(path_.GetPath(), readWrite ? O_RDWR : O_RDONLY);
            bool gotWrite = readWrite && fd >= 0;
            if (fd >= 0 && readWrite) {
                // Another of our processes holding the file for writing is the
                // sharing violation of this platform: read-only then.
                struct flock lock {};
                // The fields left at zero matter: l_start and l_len of 0 cover the whole file, and
                // an open-file-description lock requires l_pid to be 0.
                lock.l_type = F_WRLCK;
                lock.l_whence = SEEK_SET;
                if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
                    ::close(fd);
                    fd = -1;
                    // Set by hand because fcntl and close leave their own errno; EBUSY leads into
                    // the read-only attempt below.
                    errno = EBUSY;
                }
            }
            // Only a refusal to write earns a second attempt. On a read-only file system (EROFS)
            // the file is opened again with O_RDONLY and openedReadWrite stays false, while a
            // missing file (ENOENT) fails at once.
            if (fd < 0 && readWrite && (errno == EACCES || errno == EROFS || errno == EPERM || errno == EBUSY)) {
                fd = lumora::RegularFile::open(path_.GetPath(), O_RDONLY);
                gotWrite = false;
            }
            if (fd < 0) YLM_THROW("ProImage::Open", NbErrImageFileOpenFailed);
            // Stored before the driver is called, so that the handler below closes the descriptor
            // if the driver refuses it.
            fileHandle = fd;
            openedReadWrite = gotWrite;
            if (plugIn->AllocIORefFromFileHandleRef(driverContext, fileHandle, &ioRef) != 0) {
                // Whatever a failed call left in the reference must not reach FreeRef in the
                // handler.
                ioRef = 0;
                YLM_THROW("ProImage::Open", NbErrImageFileOpenFailed);
            }
        }
        if (plugIn->AllocImage(driverContext, ioRef, &imageRef) != 0) {
            imageRef = 0;
            YLM_THROW("ProImage::Open", NbErrImageFileOpenFailed);
        }
        // The attributes are read on the first successful open and kept across a close. The flag
        // is set after LoadAttributes returns, so a failed read is repeated by the next Open.
        if (!attributesLoaded) {
            LoadAttributes();
            attributesLoaded = true;
            if (const ColorServices* services = ColorServices::Get())
                sourceColorSpaceName_ = services->GetStaticProfileName("ZynRGB.icm");
        }
    } catch (...) {
        // Any failure while the attributes load means the file cannot be opened; what was taken is let go.
        FreeReferences();
        // The descriptor is closed after the driver has let go of the references built on it.
        if (fileHandle >= 0) ::close(fileHandle);
        fileHandle = -1;
        openedReadWrite = false;
        return NbErrImageFileOpenFailed;
    }
    open_ = true;
    return Image::Open();
}

void ProImage::Close() { CloseTelling(); }

int ProImage::CloseTelling() {
    // Same order as in Open's handler: the driver's references first, then the descriptor.
    FreeReferences();
    int why = 0;
    if (fileHandle >= 0) {
        // The descriptor is gone whatever the close answers (EINTR too).
        if (::close(fileHandle) != 0 && errno != EINTR) why = errno;
        fileHandle = -1;
    }
    // The destructor also comes here for resources left without an open image, and the base class
    // is then not told. The errno was saved above, before this call could change it.
    if (open_) Image::Close();
    openedReadWrite = false;
    return why;
}

} // namespace NimbalCore
