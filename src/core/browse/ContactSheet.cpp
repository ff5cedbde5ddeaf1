/*
 * Keeps a folder's image list in step with its files and carries settings across a drop.
 * DropImages refuses names already listed, records the images as pending under their file names,
 * then has the handler bring in the files. When a later scan reports such a file, ImageFound takes
 * the pending entry and gives the new image its source's settings. The sheet's own lock guards the
 * pending map, while a separate process-wide lock guards the list of open sheets. ImageFound also
 * makes the sheet a listener of the image, which ImageFileChanged and the destructor undo.
 */
#include "ContactSheet.h"

#include "CloseUp.h"
#include "DropImageHandler.h"
#include "Image.h"
#include "ImageRendering.h"
#include "ImageWerks.h"
#include "NbErrorCodes.h"
#include "ScopeGuard.h"
#include "StCriticalSectionLock.h"
#include "YlmErrp.h"

#include "HeldLocks.h"

#include <algorithm>
#include <mutex>

namespace NimbalCore {

namespace {

// The open sheets in the order they were made. Sheets come and go on the
// user-interface thread; the lock keeps a look-up from another thread safe.
lumora::CountedLock<std::mutex>& SheetsLock() {
    // Allocated once and not deleted, so a sheet destroyed late in the process's exit still finds
    // the lock and the list.
    static auto* lock = new lumora::CountedLock<std::mutex>("the contact sheets' lock");
    return *lock;
}
std::vector<ContactSheet*>& Sheets() {
    static auto* sheets = new std::vector<ContactSheet*>;
    return *sheets;
}

void StopListening(Image* image, ImageChangeCB* listener) {
    try {
        image->RemoveImageChangeCB(listener);
    } catch (const YlmErrp&) {
        // Not registered with this image.
    }
}

} // namespace

ContactSheet* ContactSheet::FindByFolder(const FilePathSpec& path) {
    // Works on a copy of the list, so the lock is not held while each sheet compares paths and
    // searches its images.
    std::vector<ContactSheet*> sheets;
    {
        std::lock_guard<lumora::CountedLock<std::mutex>> guard(SheetsLock());
        sheets = Sheets();
    }
    for (ContactSheet* sheet : sheets)
        if (sheet->ContainsImage(path)) return sheet;
    return nullptr;
}

ContactSheet::ContactSheet() {
    std::lock_guard<lumora::CountedLock<std::mutex>> guard(SheetsLock());
    Sheets().push_back(this);
}

ContactSheet::~ContactSheet() {
    // Runs without asking for a count: an index past the end throws or gives null, and either one
    // ends the loop.
    for (int i = 0;; ++i) {
        ImageRendering* rendering = nullptr;
        try {
            rendering = imageList_[i];
        } catch (const YlmErrp&) {
            break;
        }
        if (!rendering) break;
        StopListening(rendering->GetImage()->Get(), this);
        if (CloseUp* closeUp = CloseUp::FindCloseUpFor(rendering)) closeUp->RemoveListener(this);
    }
    std::lock_guard<lumora::CountedLock<std::mutex>> guard(SheetsLock());
    auto& sheets = Sheets();
    sheets.erase(std::remove(sheets.begin(), sheets.end(), this), sheets.end());
}

void ContactSheet::SetFolder(const FilePathSpec& path) { folder_ = Folder(path); }

int ContactSheet::ImageFound(ImageRef image) {
    {
        StCriticalSectionLock guard(lock_);
        const std::string fileName = image->GetFileName();
        auto pending = pendingDrops_.find(fileName);
        if (pending != pendingDrops_.end()) {
            // The copy of a dropped image arrived: it takes over its
            // source's settings, tag, IPTC record and annotation.
            const ImageRef source = pending->second;
            // The reference was copied out first because erasing the entry destroys the map's own.
            // With the entry gone, a second file of this name is treated as an ordinary arrival.
            pendingDrops_.erase(pending);
            const ImageProcessParam sourceParams = *source->GetProcessParams();
            image->SetProcessParams(sourceParams);
            image->SetTagged(source->IsTagged());
            image->SetIPTCRecord(*source->GetIPTCRecord());
            image->SetAnnotation(source->GetAnnotation());
            // A read-only file cannot take the settings, so they stay with the image and the
            // rendering, and the sheet is told it is modified. Otherwise they are written to the
            // file before the image is listed.
            if (image->IsModified() && image->GetFilePathSpec().IsReadOnly()) {
                ImageRendering rendering(image, sourceParams);
                imageList_.AddImage(&rendering);
                SetModified();
            } else {
                if (image->IsModified()) image->WriteAllMetaDataToFile();
                ImageRendering rendering(image, *image->GetProcessParams());
                imageList_.AddImage(&rendering);
            }
        } else {
            // Returns before any listener is added, so an image reported under a listed name is
            // not registered here.
            if (imageList_.ContainsName(imageList_.MakeName(image))) return kNameListed;
            ImageRendering rendering(image, *image->GetProcessParams());
            imageList_.AddImage(&rendering);
        }
        // The look-up wants a rendering, so a temporary one with default parameters stands for the
        // image.
        ImageRendering probe(image, ImageProcessParam());
        if (CloseUp* closeUp = CloseUp::FindCloseUpFor(&probe)) closeUp->AddListener(this);
    }
    // Registered after the block has released the sheet's lock.
    image->AddImageChangeCB(this);
    return 0;
}

void ContactSheet::ScanFolder() {
    folder_.BuildFileList();
    ImageWerks().ProcessFolderChanges(folder_.GetFileList(), {}, this);
}

void ContactSheet::CheckForFolderChanges() {
    std::vector<FilePathSpec> added, removed;
    // The file list is compared only when the folder reports a modification; without actual
    // changes FolderContentsChanged is not called.
    if (!folder_.IsModified() || !folder_.GetChanges(added, removed)) return;
    ImageWerks().ProcessFolderChanges(added, removed, this);
    FolderContentsChanged();
}

ImageRendering* ContactSheet::GetImageAt(int index) { return imageList_[index]; }

ImageRendering* ContactSheet::FindImageByName(std::string name) { return imageList_.GetImage(std::move(name)); }

void ContactSheet::SetSortOrder(int order) { imageList_.SetSortMode(order); }

bool ContactSheet::ContainsImage(const FilePathSpec& path) {
    const FilePathSpec& folder = folder_.GetPathSpec();
    if (path.IsSameFile(folder)) return true;
    // The list is searched by file name alone, so the folder must match first: a file of the same
    // name elsewhere would otherwise count as shown.
    if (!path.GetFolder().IsSameFile(folder)) return false;
    try {
        FindImageByName(path.GetFileName());
        return true;
    } catch (const YlmErrp&) {
        return false;
    }
}

void ContactSheet::ImageFileChanged(const FilePathSpec& path) {
    // Throws for a name that is not listed, before any listener is touched.
    ImageRendering* rendering = FindImageByName(path.GetFileName());
    // The list's own copy goes with the entry: work from a copy.
    ImageRendering kept(*rendering);
    if (CloseUp* closeUp = CloseUp::FindCloseUpFor(&kept)) closeUp->RemoveListener(this);
    StopListening(kept.GetImage()->Get(), this);
    imageList_.RemoveImage(&kept);
}

void ContactSheet::ImageRenamed(const FilePathSpec& oldPath, const FilePathSpec&) {
    ImageRendering kept(*FindImageByName(oldPath.GetFileName()));
    // Removal goes by the old file name and the capture time; adding the copy afterwards lets the
    // list place the image anew.
    imageList_.RemoveImage(int32_t(kept.GetImage()->Get()->GetCaptureTime()), oldPath.GetFileName());
    imageList_.AddImage(&kept);
}

void ContactSheet::CloseUpClosing(CloseUp* closeUp) { closeUp->RemoveListener(this); }

bool ContactSheet::IsDropPending(const std::string& fileName) {
    StCriticalSectionLock guard(lock_);
    return pendingDrops_.count(fileName) != 0;
}

void ContactSheet::DropImages(std::vector<ImageRendering*> renderings, ProgressCB* progress, int mode) {
    if (renderings.empty()) return;
    // A throw is the good case here: the name is free. Conflicts are gathered over the whole drop
    // so that one report names them all, before any file is touched.
    std::vector<std::string> conflicts;
    for (ImageRendering* rendering : renderings) {
        const std::string name = rendering->GetImage()->Get()->GetFileName();
        try {
            FindImageByName(name);
            conflicts.push_back(name);
        } catch (const YlmErrp& e) {
            if (e.GetCode() != NbErrImageNotListed) throw;
        }
    }
    if (!conflicts.empty()) {
        ReportDropFailures(conflicts);
        return;
    }

    std::vector<std::string> entered;
    {
        StCriticalSectionLock guard(lock_);
        for (ImageRendering* rendering : renderings) {
            const ImageRef image = *rendering->GetImage();
            const std::string name = image->GetFileName();
            // Entered before any file is handled, since a scan on the watcher thread may find a
            // file as soon as it arrives. An entry left by an earlier drop is kept, and its name
            // stays out of the entered list so that a failure here does not remove it.
            if (pendingDrops_.emplace(name, image).second) entered.push_back(name);
        }
    }
    DropImageHandler handler(folder_.GetPathSpec(), int32_t(renderings.size()), progress, mode);
    // Counts the renderings whose files are in place. If the third of five fails, it stands at 2
    // and the entries from the third on are forgotten, while the first two wait for the scan. If
    // the drop is cancelled after the third, it stands at 3.
    size_t handled = 0;
    // Images whose files never arrive must not stay pending: a later file of
    // the same name would take over their settings.
    const lumora::ScopeFail forgetUnarrived([&] {
        StCriticalSectionLock guard(lock_);
        for (size_t i = handled; i < renderings.size(); ++i) {
            const std::string name = renderings[i]->GetImage()->Get()->GetFileName();
            if (std::find(entered.begin(), entered.end(), name) != entered.end()) pendingDrops_.erase(name);
        }
    });
    for (ImageRendering* rendering : renderings) {
        try {
            handler(rendering);
        } catch (const YlmErrp& e) {
            // A cancel comes after the rendering's files were handled.
            if (e.GetCode() == NbErrRenderCancelled) ++handled;
            throw;
        }
        ++handled;
    }
}

} // namespace NimbalCore
