/*
 * Presents the tif and jpg files of a folder as the images of a camera. Open scans the folder into
 * one list sorted by written time; callers address an image by its zero-based index there, and
 * PollImages rebuilds the list and moves open images and files to their new places. Entries are
 * handled as copies: a method reads one with GetAt and must store it with PutAt for a change to
 * last. Old entries that a poll cannot match go to an orphan list, where CloseImage or Close can
 * still release what they own.
 */
#include "FolderCamera.h"

#include <cstring>
#include <new>
#include <vector>

#include "FileReplacement.h"
#include "RecordArray.h"
#include "FolderEnumerator.h"
#include "RecordComparator.h"
#include "SdkFile.h"
#include "SdkImageBase.h"
#include "SdkSoundList.h"
#include "SdkUtilities.h"
#include "Win32Error.h"

namespace lumora::vq {

namespace {

DirectoryEntry EmptyEntry(uint32_t kind) {
    DirectoryEntry e;
    std::memset(&e, 0, sizeof e);
    e.kind = kind;
    return e;
}

// The date fills the upper 16 bits, so comparing two keys as numbers compares dates first and
// times second: date 2 with time 5 gives 131077, above date 1 with time 65535, which gives 131071.
uint32_t StampKey(const DirectoryEntry& e) { return uint32_t(e.writtenDate) << 16 | e.writtenTime; }

// Not an open mode of the file object: an existing file opened for writing.
constexpr uint32_t kWriteInPlace = 0xFFFFFFFFu;

// A new file object over folder, opened on name in mode; null and the status
// when any step fails.
std::unique_ptr<SdkFile> OpenFolderFile(const char* folder, const char* name, uint32_t mode, VqStatus& status) {
    std::unique_ptr<SdkFile> file(new (std::nothrow) SdkFile(folder));
    if (!file) {
        status = VQ_ERR_NO_ENTRY_LIST;
        return nullptr;
    }
    char path[VQ_PATH_BYTES];
    file->JoinPath(path, name);
    status = mode == kWriteInPlace ? file->OpenExisting(path) : file->Open(path, mode);
    if (status) return nullptr;
    return file;
}

// The file an entry kept open, closed and freed; the entry holds none after.
void DropEntryFile(DirectoryEntry& entry) {
    // Only the caller's copy is emptied. Unless it is stored again with PutAt, or its record is
    // deleted, the list keeps a pointer to the freed file.
    const std::unique_ptr<SdkFile> file(entry.file);
    entry.file = nullptr;
    if (file) file->Close();
}

} // namespace

std::unique_ptr<RecordArray> FolderCamera::NewList() {
    std::unique_ptr<RecordComparator> comparator(new (std::nothrow) RecordComparator);
    if (!comparator) return nullptr;
    // If this allocation fails, comparator still has its owner and is freed on return.
    std::unique_ptr<RecordArray> list(new (std::nothrow) RecordArray(sizeof(DirectoryEntry), comparator.get(), 0));
    // The list owns its comparator from here on.
    if (list) (void)comparator.release();
    return list;
}
uint32_t FolderCamera::Count(const RecordArray* list) { return list ? list->count() : 0; }
// List positions count from 1 and image indexes from 0, hence the + 1 in the callers. Position 0
// and a null list give false, and then nothing in out may be relied on.
bool FolderCamera::GetAt(RecordArray* list, uint32_t position, DirectoryEntry& out) {
    return list && position >= 1 && list->Get(int32_t(position), &out) != 0;
}
// Unlike GetAt this has no null check, so the list must exist.
void FolderCamera::PutAt(RecordArray* list, uint32_t position, const DirectoryEntry& entry) {
    list->Replace(1, int32_t(position), &entry, sizeof entry);
}
void FolderCamera::Append(RecordArray* list, const DirectoryEntry& entry) {
    list->Insert(1, RecordArray::kLast, &entry, sizeof entry);
}
void FolderCamera::RemoveAll(RecordArray* list) {
    // Drops the records only: images and files they point to are neither closed nor freed, so
    // these must have been released or handed to another list first.
    if (list && list->count()) list->Delete(int32_t(list->count()), 1);
}

FolderCamera::FolderCamera() {
    std::memset(folderPath_, 0, sizeof folderPath_);
    std::memset(&pollRecord_, 0, sizeof pollRecord_);
}

// Entries still holding images or files are released by Close, not here.
FolderCamera::~FolderCamera() = default;

bool FolderCamera::IsOpen() const { return true; }

int32_t FolderCamera::GetMemoryUsage() {
    return kObjectSize + kEntrySize * int32_t(Count(imageList_.get()) + Count(orphanList_.get()));
}

VqStatus FolderCamera::Open(CameraRecord* record) {
    std::memcpy(folderPath_, record->folder, sizeof folderPath_);
    folderPath_[sizeof folderPath_ - 1] = 0;
    // Cleared before the record is copied, so the caller's record and record_ agree on this byte.
    reinterpret_cast<uint8_t*>(record)[62] = 0;
    record_ = *record;
    imageList_ = NewList();
    if (!imageList_) return VQ_ERR_NO_ENTRY_LIST;
    // Both scans fill the same list, so one sort at the end puts the two kinds into a single order
    // by time.
    const VqStatus a = ScanFolder("tif", kFileRawTiff, imageList_.get());
    const VqStatus b = ScanFolder("jpg", kFileCameraJpeg, imageList_.get());
    const VqStatus s = CombineScanStatus(a, b);
    if (s) return s;
    return SortEntriesByTime(imageList_.get());
}

VqStatus FolderCamera::Close() {
    for (std::unique_ptr<RecordArray>* list : {&imageList_, &orphanList_}) {
        if (!*list) continue;
        // Going from the last entry down keeps the positions still to be visited valid after a
        // Delete. An entry is released before its record goes, since the record holds the owning
        // pointers.
        for (uint32_t i = Count(list->get()); i >= 1; --i) {
            DirectoryEntry e;
            if (GetAt(list->get(), i, e)) ReleaseEntry(&e);
            (*list)->Delete(1, int32_t(i));
        }
        list->reset();
    }
    return 0;
}

// Finds the entry by index or name, lets the factory build the image and records the result in the
// entry. The entry owns the image: the caller ends its use through CloseImage, must not delete it,
// and may not use it after Close.
VqStatus FolderCamera::OpenImage(int32_t index, const char* name, DriverSettings* settings, SdkImage** out,
                                 CameraRecord* record, ImageInfoRecord* info) {
    if (out) *out = nullptr;
    if (!imageList_) return VQ_ERR_NO_ENTRY_LIST;
    SdkImageBase probe(record, settings);
    DirectoryEntry entry = EmptyEntry(kFileUnknown);
    int32_t at = index;
    VqStatus status = FindEntry(record, &at, name, &entry);
    if (status) return status;
    // An entry holds one image: a second one would leave the first with no
    // entry to release it, and closing either would pull the other's file away.
    if (entry.image) return VQ_ERR_IMAGE_IS_OPEN;

    SdkImage* image = nullptr;
    const ModelRow* row = nullptr;
    // Here at is passed, not index, because a lookup by name has replaced its -1 with the place
    // found.
    status = probe.CreateFromFile(at, int32_t(entry.kind), info, 0, settings, record, &image, &row, &entry);

    // The factory's reads may have left an open file in the stored entry.
    const uint32_t position = uint32_t(at) + 1;
    // The stored entry is read again because writing back the older copy would overwrite the
    // pointer to such a file.
    DirectoryEntry stored;
    if (!GetAt(imageList_.get(), position, stored)) stored = entry;
    if (status == 0) {
        stored.image = image;
    } else {
        // An image handed back along with a failure is freed here, and the entry ends up with
        // neither image nor file.
        const std::unique_ptr<SdkImage> refused(image);
        image = nullptr;
        DropEntryFile(stored);
    }
    PutAt(imageList_.get(), position, stored);
    if (out) *out = image;
    return status;
}

VqStatus FolderCamera::CloseImage(SdkImage* image) {
    if (!image) return VQ_ERR_ENTRY_NOT_FOUND;
    if (!imageList_) return VQ_ERR_NO_ENTRY_LIST;
    // The image must still be alive, since its own index leads to the entry.
    const int32_t index = static_cast<SdkImageBase*>(image)->GetImageIndex();
    DirectoryEntry e;
    const bool found = index >= 0 && GetAt(imageList_.get(), uint32_t(index) + 1, e);
    // The pointers are compared because the index alone proves nothing: the entry at that place
    // may hold another image or none.
    if (found && e.image == image) {
        ReleaseEntry(&e);
        PutAt(imageList_.get(), uint32_t(index) + 1, e);
        return 0;
    }
    if (!orphanList_) return found ? 0 : VQ_ERR_ENTRY_NOT_FOUND;
    for (uint32_t i = 1; i <= Count(orphanList_.get()); ++i) {
        if (GetAt(orphanList_.get(), i, e) && e.image == image) {
            ReleaseEntry(&e);
            // The emptied entry stays in the orphan list until Close; storing it with null
            // pointers keeps Close from freeing the image a second time.
            PutAt(orphanList_.get(), i, e);
            break;
        }
    }
    return 0;
}

// Builds a new list beside the current one, moves open images across, compares the two and only
// then swaps them. The comparison needs the old list, so it has to be finished before that list is
// emptied.
VqStatus FolderCamera::PollImages(VqPollRecord* poll) {
    if (!imageList_) return VQ_ERR_NO_ENTRY_LIST;
    std::memset(&pollRecord_, 0, sizeof pollRecord_);
    pollRecord_.imageCount = int32_t(Count(imageList_.get()));
    for (int32_t& w : pollRecord_.unused1) w = -1;
    // The caller gets this record ahead of the scan, so when a later step fails it holds the count
    // from before the poll.
    if (poll) *poll = pollRecord_;

    std::unique_ptr<RecordArray> fresh = NewList();
    if (!fresh) return VQ_ERR_NO_ENTRY_LIST;
    const VqStatus a = ScanFolder("tif", kFileRawTiff, fresh.get());
    const VqStatus b = ScanFolder("jpg", kFileCameraJpeg, fresh.get());
    VqStatus s = CombineScanStatus(a, b);
    if (s) {
        // The current list is emptied; what its entries still hold goes to the
        // orphans, where Close or CloseImage can still release it.
        if (!orphanList_) orphanList_ = NewList();
        for (uint32_t i = 1; i <= Count(imageList_.get()); ++i) {
            DirectoryEntry e;
            if (GetAt(imageList_.get(), i, e) && (e.image || e.file)) {
                // With index -1, CloseImage passes over the main list and looks for the image
                // among the orphans.
                if (e.image) static_cast<SdkImageBase*>(e.image)->SetImageIndex(-1);
                if (orphanList_.get()) {
                    Append(orphanList_.get(), e);
                } else {
                    ReleaseEntry(&e);
                }
            }
        }
        RemoveAll(imageList_.get());
        return s;
    }
    // Sorting has to come first, because CarryOverOpenEntries gives a moved image its index from
    // the place its entry has in the new list.
    s = SortEntriesByTime(fresh.get());
    if (!s) s = CarryOverOpenEntries(fresh.get());
    if (s) return s;
    const uint32_t oldCount = Count(imageList_.get()), newCount = Count(fresh.get());
    int32_t changed = oldCount != newCount ? 1 : 0;
    for (uint32_t i = 1; i <= oldCount && !changed; ++i) {
        DirectoryEntry o, n;
        if (!GetAt(imageList_.get(), i, o) || !GetAt(fresh.get(), i, n)) {
            changed = 1;
            break;
        }
        // Both lists are sorted, so they can be compared place by place. Size is not looked at: a
        // file rewritten under the same name and stamp counts as unchanged.
        if (SdkCompareNoCase(o.name, n.name) != 0 || o.writtenDate != n.writtenDate || o.writtenTime != n.writtenTime)
            changed = 1;
    }
    // Nothing is released here, because the images and files now belong to entries of fresh or of
    // the orphan list.
    RemoveAll(imageList_.get());
    imageList_ = std::move(fresh);
    pollRecord_.imageCount = int32_t(newCount);
    pollRecord_.changed = changed;
    if (poll) *poll = pollRecord_;
    return 0;
}

// Matches new entries to old ones by name and copies the image and file pointers over. With old A,
// B, C and new B, C, D, B matches place 2 and C place 3, so B's image moves from index 1 to 0, C's
// from 2 to 1, and A becomes an orphan. Both lists hold the moved pointers until PollImages drops
// the old one.
VqStatus FolderCamera::CarryOverOpenEntries(RecordArray* fresh) {
    if (!imageList_) return VQ_ERR_NO_ENTRY_LIST;
    if (!fresh) return VQ_ERR_NULL_LIST;
    const uint32_t oldCount = Count(imageList_.get());
    std::vector<uint8_t> matched;
    try {
        // One element more than the count, so that positions starting at 1 can be used directly.
        matched.assign(oldCount + 1, 0);
    } catch (const std::bad_alloc&) {
        return VQ_ERR_NO_ENTRY_LIST;
    }
    uint32_t cursor = 1;
    for (uint32_t j = 1; j <= Count(fresh); ++j) {
        DirectoryEntry n;
        if (!GetAt(fresh, j, n)) continue;
        // The search starts after the last match and never goes back, so an old entry is matched
        // at most once. Order therefore counts: if A of A, B gets a later stamp, the new order is
        // B, A; B matches place 2, nothing is left to search for A, and its old entry becomes an
        // orphan although the file still exists.
        for (uint32_t i = cursor; i <= oldCount; ++i) {
            DirectoryEntry o;
            if (!GetAt(imageList_.get(), i, o) || SdkCompareNoCase(o.name, n.name) != 0) continue;
            n.image = o.image;
            n.file = o.file;
            if (n.image) static_cast<SdkImageBase*>(n.image)->SetImageIndex(int32_t(j) - 1);
            PutAt(fresh, j, n);
            matched[i] = 1;
            cursor = i + 1;
            break;
        }
    }
    for (uint32_t i = 1; i <= oldCount; ++i) {
        DirectoryEntry o;
        if (matched[i] || !GetAt(imageList_.get(), i, o)) continue;
        // Its place in the list now belongs to another file: an index the
        // list never reaches keeps its reads and writes away from that file.
        if (o.image) static_cast<SdkImageBase*>(o.image)->SetImageIndex(-1);
        if (!orphanList_) {
            orphanList_ = NewList();
            if (!orphanList_) return VQ_ERR_NO_ENTRY_LIST;
        }
        // Entries that hold neither image nor file go in too; releasing one of those later does
        // nothing.
        Append(orphanList_.get(), o);
    }
    return 0;
}

// An index from 0 up selects one image, -1 with a name selects one file, and -1 without a name
// means the whole list. A listed image that is open is refused. Files are deleted but the list is
// not changed, so indexes stay as they are until the next PollImages.
VqStatus FolderCamera::DeleteImage(int32_t index, const char* name) {
    if (!imageList_) return VQ_ERR_NO_ENTRY_LIST;
    const uint32_t count = Count(imageList_.get());
    DirectoryEntry e;
    if (index >= 0) {
        if (uint32_t(index) >= count || !GetAt(imageList_.get(), uint32_t(index) + 1, e)) return VQ_ERR_ENTRY_NOT_FOUND;
        if (e.image) return VQ_ERR_IMAGE_IS_OPEN;
        // The sounds go first: if one of them cannot be deleted, the image file is left alone.
        VqStatus s = DeleteAttachments("wav", index);
        if (!s) s = DeleteFolderFile(folderPath_, e.name);
        return s;
    }
    if (index != -1) return VQ_ERR_ENTRY_NOT_FOUND;
    if (!name) {
        // Stops at the first open image or failed deletion. Files at higher positions are gone by
        // then and are not brought back.
        for (uint32_t i = count; i >= 1; --i) {
            if (!GetAt(imageList_.get(), i, e)) continue;
            if (e.image) return VQ_ERR_IMAGE_IS_OPEN;
            VqStatus s = DeleteAttachments("wav", int32_t(i) - 1);
            if (!s) s = DeleteFolderFile(folderPath_, e.name);
            if (s) return s;
        }
        return 0;
    }
    uint32_t i = 1;
    for (; i <= count; ++i) {
        if (GetAt(imageList_.get(), i, e) && SdkCompareNoCase(e.name, name) == 0) break;
    }
    // Only when the loop stopped early is e the match; otherwise it is left over from the search
    // and says nothing about name.
    if (i <= count && e.image) return VQ_ERR_IMAGE_IS_OPEN;
    VqStatus s = DeleteFolderFile(folderPath_, name);
    if (!s) s = DeleteAttachments("wav", int32_t(i) - 1);
    return s;
}

VqStatus FolderCamera::DeleteAttachments(const char* extension, int32_t index) {
    const std::unique_ptr<SdkSoundList> list(CreateAttachmentList(extension, index));
    if (!list) return 0;
    int16_t count = 0;
    VqStatus s = list->GetSoundCount(&count);
    // The first failure ends the loop, so later sounds stay in the folder and DeleteImage returns
    // that status.
    for (int16_t i = 0; !s && i < count; ++i) {
        SoundInfoRecord info;
        std::memset(&info, 0, sizeof info);
        s = list->GetSoundInfo(i, &info);
        // Terminated before use, so a name that fills the whole field cannot be read past its end.
        info.name[sizeof info.name - 1] = 0;
        if (!s) s = DeleteFolderFile(folderPath_, info.name);
    }
    return s;
}

// Reports the created date and time, although the list is sorted by the written ones. A null
// pointer skips that value.
VqStatus FolderCamera::GetEntryFacts(int32_t index, uint32_t* size, uint16_t* date, uint16_t* time) {
    if (!imageList_) return VQ_ERR_NO_ENTRY_LIST;
    DirectoryEntry e;
    if (!GetAt(imageList_.get(), uint32_t(uint16_t(index)) + 1, e)) return VQ_ERR_ENTRY_NOT_FOUND;
    if (size) *size = e.size;
    if (date) *date = e.createdDate;
    if (time) *time = e.createdTime;
    return 0;
}

VqStatus FolderCamera::GetEntryFactsByName(const char* name, uint32_t* size, uint16_t* date, uint16_t* time) {
    if (!imageList_) return VQ_ERR_NO_ENTRY_LIST;
    if (!name) return VQ_ERR_NULL_NAME;
    for (uint32_t i = 1; i <= Count(imageList_.get()); ++i) {
        DirectoryEntry e;
        if (GetAt(imageList_.get(), i, e) && SdkCompareNoCase(e.name, name) == 0) {
            if (size) *size = e.size;
            if (date) *date = e.createdDate;
            if (time) *time = e.createdTime;
            return 0;
        }
    }
    return VQ_ERR_ENTRY_NOT_FOUND;
}

// The sound files of an image. Without a folder enumerator an image has an
// empty list: it simply has no sounds.
SdkSoundList* FolderCamera::CreateAttachmentList(const char* extension, int32_t index) {
    // Ownership passes to the caller, as in DeleteAttachments; the result is null when memory runs
    // out.
    return new (std::nothrow) FolderEnumerator(this, index, extension);
}

SdkSoundList* FolderCamera::CreateAttachmentListByName(const char* extension, const char* name) {
    if (!imageList_) return nullptr;
    // As wide as the count: a narrower index never passes a long list's end.
    uint32_t position = 1;
    for (; position <= Count(imageList_.get()); ++position) {
        DirectoryEntry e;
        if (GetAt(imageList_.get(), position, e) && name && SdkCompareNoCase(e.name, name) == 0) break;
    }
    // A null or unknown name leaves position one past the end: with five entries it stops at 6,
    // and index 5 is passed, which no entry has.
    return CreateAttachmentList(extension, int32_t(position) - 1);
}

// Opens the file for this one read and closes it again. No entry is involved, so the name need not
// be in the list, and the list need not exist.
VqStatus FolderCamera::ReadFolderFile(const char* name, uint32_t length, void* buffer, uint32_t, int32_t offset,
                                      uint32_t origin) {
    VqStatus status = 0;
    const std::unique_ptr<SdkFile> file = OpenFolderFile(folderPath_, name, 0, status);
    if (!file) return status;
    if (offset != 0) status = file->Seek(offset, origin);
    if (!status) status = file->Read(buffer, length);
    file->Close();
    return status;
}

VqStatus FolderCamera::ReadImageBytes(int32_t index, uint32_t length, void* buffer, uint32_t, int32_t offset,
                                      uint32_t origin) {
    if (!imageList_) return VQ_ERR_NO_ENTRY_LIST;
    // The -1 of an orphaned image becomes 65535 and so position 65536, which a shorter list
    // answers with "not found".
    const uint32_t position = uint32_t(uint16_t(index)) + 1;
    DirectoryEntry e;
    if (!GetAt(imageList_.get(), position, e)) return VQ_ERR_ENTRY_NOT_FOUND;
    VqStatus status = 0;
    // The entry keeps the file open between reads; ReleaseEntry closes it.
    if (!e.file) e.file = OpenFolderFile(folderPath_, e.name, 0, status).release();
    if (e.file) {
        // A kept file still stands where the last read ended, so the seek is needed even for
        // offset 0, where ReadFolderFile with its newly opened file can skip it.
        status = e.file->Seek(offset, origin);
        // A file shorter than asked for answers end of file, with zeros in the
        // rest of the buffer.
        if (!status) status = e.file->Read(buffer, length);
        // The file stays open only after a successful read. After a failure, or with
        // closeFilesAfterRead_ set, it is dropped and the next read opens it anew.
        if (!status && !closeFilesAfterRead_) {
            PutAt(imageList_.get(), position, e);
            return 0;
        }
        DropEntryFile(e);
    }
    PutAt(imageList_.get(), position, e);
    return status;
}

// The entry gives up its file only after a successful close; if closing fails, the list and e both
// still hold it. The caller's e is emptied as well, because callers store e again later and would
// otherwise bring the freed pointer back.
VqStatus FolderCamera::CloseKeptFile(uint32_t position, DirectoryEntry& e) {
    if (!e.file) return 0;
    if (VqStatus closed = e.file->Close()) return closed;
    const std::unique_ptr<SdkFile> closedFile(e.file);
    e.file = nullptr;
    PutAt(imageList_.get(), position, e);
    return 0;
}

VqStatus FolderCamera::WriteImageBytes(int32_t index, uint32_t length, const void* buffer, int32_t offset,
                                       uint32_t origin) {
    if (!imageList_) return VQ_ERR_NO_ENTRY_LIST;
    const uint32_t position = uint32_t(uint16_t(index)) + 1;
    DirectoryEntry e;
    if (!GetAt(imageList_.get(), position, e)) return VQ_ERR_ENTRY_NOT_FOUND;
    if (VqStatus closed = CloseKeptFile(position, e)) return closed;
    // The image's file is changed in place: it must still be there (a removed
    // file is not made again), and the bytes must land inside it (a file cut
    // short is not grown with zeros).
    VqStatus status = 0;
    const std::unique_ptr<SdkFile> file = OpenFolderFile(folderPath_, e.name, kWriteInPlace, status);
    if (file) {
        if (offset != 0) status = file->Seek(offset, origin);
        uint32_t size = 0;
        if (!status) status = file->GetSize(&size);
        // The sum is taken in 64 bits: position 4294967290 plus length 10 is 4294967300, which
        // would wrap to 4 in 32 bits and pass the test. Ending exactly at the end is allowed: with
        // size 100 and position 90, 10 bytes are written and 11 are refused.
        if (!status && uint64_t(file->position()) + length > size) status = win32::ERROR_HANDLE_EOF;
        if (!status) status = file->Write(buffer, length);
        // The file keeps the stamp the list recorded for it.
        if (!status) status = file->SetTimes(e.createdDate, e.createdTime);
        // What was written may not have reached the file when its close fails.
        if (const VqStatus closed = file->Close(); !status) status = closed;
    }
    PutAt(imageList_.get(), position, e);
    return status;
}

VqStatus FolderCamera::ReplaceImageFile(int32_t index, const uint8_t* bytes, uint64_t length) {
    if (!imageList_) return VQ_ERR_NO_ENTRY_LIST;
    // An entry records its size in 32 bits, so a longer file could not be listed correctly.
    if (length > UINT32_MAX) return win32::ERROR_FILE_TOO_LARGE;
    const uint32_t position = uint32_t(uint16_t(index)) + 1;
    DirectoryEntry e;
    if (!GetAt(imageList_.get(), position, e)) return VQ_ERR_ENTRY_NOT_FOUND;
    // A kept handle would go on reading the replaced file.
    if (VqStatus closed = CloseKeptFile(position, e)) return closed;
    SdkFile folder(folderPath_);
    char path[VQ_PATH_BYTES];
    if (VqStatus status = folder.JoinPath(path, e.name)) return status;
    if (VqStatus status = FileReplacement::Replace(path, bytes, length)) return status;
    // Recorded before the stamp is set, so the list has the size of the new file even when
    // stamping it fails.
    e.size = uint32_t(length);
    PutAt(imageList_.get(), position, e);
    // The file keeps the stamp the list recorded for it.
    VqStatus status = 0;
    const std::unique_ptr<SdkFile> file = OpenFolderFile(folderPath_, e.name, kWriteInPlace, status);
    if (file) {
        status = file->SetTimes(e.createdDate, e.createdTime);
        if (const VqStatus closed = file->Close(); !status) status = closed;
    }
    return status;
}

// Writes a file that need not be in the list and gives it the created stamp of the first entry,
// which in the sorted list is the image with the earliest written time.
VqStatus FolderCamera::WriteFolderFile(const char* name, uint32_t length, const void* buffer, int32_t offset,
                                       uint32_t origin) {
    if (!imageList_) return VQ_ERR_NO_ENTRY_LIST;
    DirectoryEntry first;
    const bool haveStamp = GetAt(imageList_.get(), 1, first);
    VqStatus status = 0;
    const std::unique_ptr<SdkFile> file = OpenFolderFile(folderPath_, name, 2, status);
    if (!file) return status;
    if (offset != 0) status = file->Seek(offset, origin);
    if (!status) status = file->Write(buffer, length);
    // With no image in the list there is no stamp to copy; the file keeps the
    // time it was written.
    if (!status && haveStamp) status = file->SetTimes(first.createdDate, first.createdTime);
    if (const VqStatus closed = file->Close(); !status) status = closed;
    return status;
}

// The caller owns the returned text and frees it with delete[]. For an entry with an empty name
// the result is 0 and *out is left untouched, so it should be set to null before the call.
VqStatus FolderCamera::GetImageName(int32_t index, char** out) {
    if (!imageList_) return VQ_ERR_NO_ENTRY_LIST;
    DirectoryEntry e;
    if (index < 0 || !GetAt(imageList_.get(), uint32_t(index) + 1, e)) return VQ_ERR_ENTRY_NOT_FOUND;
    if (e.name[0] == 0) return 0;
    const size_t n = strnlen(e.name, sizeof e.name - 1);
    char* copy = new (std::nothrow) char[n + 1];
    if (!copy) return VQ_ERR_NO_ENTRY_LIST;
    std::memcpy(copy, e.name, n);
    copy[n] = 0;
    *out = copy;
    return 0;
}

// The member pointer selects what to change, so size and kind share one lookup and store. Only the
// list entry changes, not the file on disk.
VqStatus FolderCamera::SetEntryField(int32_t index, uint32_t DirectoryEntry::*field, uint32_t value) {
    if (!imageList_) return VQ_ERR_NO_ENTRY_LIST;
    const uint32_t position = uint32_t(uint16_t(index)) + 1;
    DirectoryEntry e;
    if (!GetAt(imageList_.get(), position, e)) return VQ_ERR_ENTRY_NOT_FOUND;
    e.*field = value;
    PutAt(imageList_.get(), position, e);
    return 0;
}

// A new size follows a file written anew: a handle kept open from before
// would still read the old one.
VqStatus FolderCamera::SetEntrySize(int32_t index, uint32_t size) {
    if (!imageList_) return VQ_ERR_NO_ENTRY_LIST;
    const uint32_t position = uint32_t(uint16_t(index)) + 1;
    DirectoryEntry e;
    if (GetAt(imageList_.get(), position, e) && e.file) {
        DropEntryFile(e);
        // SetEntryField reads the entry from the list again, so the emptied file pointer has to be
        // stored before that call.
        PutAt(imageList_.get(), position, e);
    }
    return SetEntryField(index, &DirectoryEntry::size, size);
}

// OpenImage passes the stored kind to the factory, so a new kind counts from the next open on.
VqStatus FolderCamera::SetEntryKind(int32_t index, uint32_t kind) {
    return SetEntryField(index, &DirectoryEntry::kind, kind);
}

// Takes either an index or a name with index -1; giving both or neither is an error. A match by
// name puts the zero-based index into *index. When nothing matches, out is reset to an empty
// entry, since the search has been reading other entries into it.
VqStatus FolderCamera::FindEntry(CameraRecord*, int32_t* index, const char* name, DirectoryEntry* out) {
    if (!imageList_) return VQ_ERR_NO_ENTRY_LIST;
    if (*index == -1 && !name) return VQ_ERR_NAME_REQUIRED;
    if (*index != -1 && name) return VQ_ERR_NAME_AND_INDEX;
    if (!out) return VQ_ERR_BAD_HANDLE;
    const uint32_t count = Count(imageList_.get());
    if (*index == -1) {
        for (uint32_t i = 1; i <= count; ++i) {
            if (GetAt(imageList_.get(), i, *out) && SdkCompareNoCase(out->name, name) == 0) {
                *index = int32_t(i) - 1;
                return 0;
            }
        }
    } else if (*index >= 0 && uint32_t(*index) < count && GetAt(imageList_.get(), uint32_t(*index) + 1, *out)) {
        return 0;
    }
    *out = EmptyEntry(kFileUnknown);
    return VQ_ERR_ENTRY_NOT_FOUND;
}

VqStatus FolderCamera::DeleteFolderFile(const char* folder, const char* name) {
    return SdkFile::DeleteFile(folder, name);
}

// Orders by written stamp, then by name without regard to case, so files with equal stamps keep
// the same order from scan to scan. PollImages depends on this when it compares lists by place,
// and so does the forward search in CarryOverOpenEntries.
VqStatus FolderCamera::SortEntriesByTime(RecordArray* list) {
    if (!list) return VQ_ERR_NO_ENTRY_LIST;
    const uint32_t count = Count(list);
    for (uint32_t i = 1; i <= count; ++i) {
        DirectoryEntry a;
        if (!GetAt(list, i, a)) continue;
        for (uint32_t j = i + 1; j <= count; ++j) {
            DirectoryEntry b;
            if (!GetAt(list, j, b)) continue;
            const uint32_t ka = StampKey(a), kb = StampKey(b);
            if (kb < ka || (kb == ka && SdkCompareNoCase(b.name, a.name) < 0)) {
                PutAt(list, i, b);
                PutAt(list, j, a);
                // The copy has to follow the swap, as a stands for the entry at i. With stamps 30,
                // 10, 20 the first swap gives 10, 30, 20, and 20 must then be compared with 10,
                // not with 30.
                a = b;
            }
        }
    }
    return 0;
}

// Status 2 from one scan is overruled by the other scan's result: 0 and 2 give 0, 2 and 5 give 5,
// and only 2 from both gives 2. With any other failure in a, a wins over b.
VqStatus FolderCamera::CombineScanStatus(VqStatus a, VqStatus b) {
    if (a == 0) return b == 2 ? 0 : b;
    if (a == 2) return b;
    return a;
}

void FolderCamera::ReleaseEntry(DirectoryEntry* entry) {
    if (!entry) return;
    {
        // The inner block ends before DropEntryFile runs, so the image is destroyed while the
        // entry's file is still open. Null pointers are fine for both steps; the caller then
        // stores the emptied entry or deletes its record.
        const std::unique_ptr<SdkImage> image(entry->image);
        entry->image = nullptr;
    }
    DropEntryFile(*entry);
}

} // namespace lumora::vq
