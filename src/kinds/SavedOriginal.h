#pragma once
// A file as it was before an image kind writes into it in place, copied
// beside it under a hidden name: a write that fails part-way puts the copy
// back under the file's name, whole, and a write that went through leaves
// nothing behind. The raw kinds' saves hold one across every write into
// their own file, whatever writes it (the camera interface, a model
// driver).
#include <string>

namespace NimbalCore {

class SavedOriginal {
public:
    // Copies the file; Held says whether the copy was made.
    explicit SavedOriginal(const std::string& path);
    ~SavedOriginal();
    SavedOriginal(const SavedOriginal&) = delete;
    SavedOriginal& operator=(const SavedOriginal&) = delete;

    bool Held() const { return !copy_.empty(); }
    // The errno of a copy that could not be made.
    int Why() const { return why_; }
    // The error of a save refused because the copy could not be made: the
    // system's reason, and the room the copy needs (the file's size) for
    // the message.
    [[noreturn]] void ThrowNotHeld(const char* operation, int code) const;
    // The copy takes the file's name again; whether it did.
    bool PutBack();

private:
    std::string path_;
    std::string copy_;
    int why_ = 0;
};

} // namespace NimbalCore
