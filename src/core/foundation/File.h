#pragma once
// One file of the core: a C stream on a path, each failure reported as a
// YlmErrp of the 1800 group, and the single-file operations the program uses
// (renaming inside the folder, moving, copying, deleting, attributes, the
// in-use and free-space checks). Renaming, moving and copying leave an
// existing target alone unless told to replace it.
#include "FilePathSpec.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace NimbalCore {

class File {
public:
    // The modes of File::Open, by index.
    enum OpenMode : int {
        ReadText = 0,
        WriteText = 1,
        AppendText = 2,
        ReadUpdateText = 3,
        WriteUpdateText = 4,
        AppendUpdateText = 5,
        ReadBinary = 6,
        WriteBinary = 7,
        AppendBinary = 8,
        ReadUpdateBinary = 9,
        WriteUpdateBinary = 10,
        AppendUpdateBinary = 11,
    };

    explicit File(const FilePathSpec& path) : path_(path) {}
    File(const File& other) : path_(other.path_) {}
    File& operator=(const File&) = delete;
    // Closes an open stream; a failure of that close is dropped (a file that
    // was written is closed by its save, which says why it failed).
    virtual ~File();

    // Within the same folder only (1800); 1807 when open; 1819 without
    // access, 1820 when the new name is taken (the file there is untouched).
    virtual void Rename(const FilePathSpec& newPath);
    // A new, closed File on the destination (1805 on failure). With
    // failIfExists an existing destination is refused and left as it is.
    virtual File Copy(const FilePathSpec& destination, bool failIfExists);
    // origin 1: from the current position, 2: from the end, else the start.
    virtual void Seek(int64_t offset, int origin);
    virtual void Open(int mode);
    virtual void OpenFile(int mode) { Open(mode); }
    virtual bool IsOpen() const { return stream_ != nullptr; }
    // A file opened for writing throws when its close fails (1803, 1824 for
    // a file too large): what was written may be lost, and its save must say
    // so. One opened only for reading loses nothing at its close, and there
    // the failure (a share whose server went away) is forgotten.
    virtual void Close();
    virtual void MakeWritable();
    // -1 when the file cannot be read.
    virtual int64_t GetSize() const;
    virtual bool IsReadOnly() const;
    // Another of our processes holds the file's exclusive lock, or another
    // process has it open for writing. This process's own opens and locks
    // are not another program's use and never count. Finding out takes
    // nothing from the file, so no writer's open meanwhile can signal this
    // process (writers, and locks held beside this process's own, are found
    // as OtherUses finds them).
    virtual bool IsInUse() const;
    // IsInUse of each path, with one look at the other processes for all.
    static std::vector<bool> AreInUse(const std::vector<FilePathSpec>& paths);
    // The same, telling why a file is in use: a lock is released without
    // any notice, a writer's close is told by the folder's notices.
    enum class Use { Free, Locked, Written };
    static std::vector<Use> UsesOf(const std::vector<FilePathSpec>& paths);
    virtual bool IsEOF() const;
    virtual int64_t GetPosition();
    virtual void Delete();
    virtual FilePathSpec* GetPathSpec() { return &path_; }
    virtual bool HasFreeSpace(uint64_t bytes) const;

    // Items read; a short read is no error here.
    size_t Read(void* buffer, size_t size, size_t count);
    // Throws 1811 unless all count items are read.
    size_t ReadExactly(void* buffer, size_t size, size_t count);
    // count bytes from a position of the file, without a seek and without
    // going through the stream's buffer (the stream's position stays);
    // throws 1811 unless all are read.
    size_t ReadExactlyAt(int64_t position, void* buffer, size_t count);
    virtual size_t Write(const void* buffer, size_t size, size_t count);
    // 1801 onto itself, 1806 when open, 1816 when the destination exists
    // (which is left untouched), 1815 otherwise. Across file systems the
    // file is copied, the copy completed and closed, and only then is the
    // original removed.
    void Move(const FilePathSpec& destination);

    static const char* GetModeString(int mode);

protected:
    std::FILE* Stream() const { return stream_; }

private:
    FilePathSpec path_;
    std::FILE* stream_ = nullptr;
    // Opened in a mode that writes.
    bool writing_ = false;
};

} // namespace NimbalCore
