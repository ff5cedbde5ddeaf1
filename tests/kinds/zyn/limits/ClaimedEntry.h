#pragma once
// Files that claim what they do not hold: one field of one directory entry of
// a good file rewritten (a flipped bit, or a file made to hurt), and a child
// process whose address space is capped just above what is in use, so that
// whatever a reader sizes by such a claim shows as a failed allocation, not as
// a slow machine.
#include <cstdint>
#include <functional>
#include <string>

namespace zyntest {

// The directories of the camera line's files, found by their links: IFD0, its
// two sub-directories (the header image and the sensor data), the private
// directory, and the directory IFD0's next link names (the thumbnail of camera
// JPEG and RGB files).
enum class Directory { Main, HeaderImage, Sensor, Private, AfterMain };
enum class EntryField { Count, Value };

// Where the TIFF structure starts: 0 for a TIFF file, after the APP1
// segment's head for a camera JPEG file.
uint64_t TiffBase(const std::string& bytes);

// Sets the count or the value word of the entry of `tag` in the directory,
// in the file's byte order. False when there is no such entry.
bool PatchEntry(std::string& bytes, Directory directory, uint16_t tag, EntryField field, uint32_t value);
// The same on a file.
bool PatchEntryInFile(const std::string& path, Directory directory, uint16_t tag, EntryField field, uint32_t value);

// The entry's value word (an offset for data longer than four bytes), or 0.
uint32_t EntryValue(const std::string& bytes, Directory directory, uint16_t tag);

// Room above what is in use once the cap is set: far less than any claim of
// these tests costs, far more than the files and what reading them needs.
constexpr uint64_t kCappedHeadroom = uint64_t(384) << 20;

// In a child process (a death test's statement), with the image kinds
// installed: warmUp, a clean file of the kind under test, is opened through
// the interface and through the image factory, so that what a first open
// sets up once (the colour engine, the drivers) is in place before the cap;
// then the address space is capped at what is in use plus the headroom, and
// body runs. The child exits with body's answer; 2 when neither road opens
// warmUp, 3 when the cap cannot be set.
[[noreturn]] void RunCapped(const std::string& warmUp, const std::function<int()>& body,
                            uint64_t headroom = kCappedHeadroom);

} // namespace zyntest
