/*
 * Gives the camera operations their default answers, so a derived camera overrides just what its
 * device can do. A status function answers VQ_ERR_NOT_SUPPORTED, a function returning a pointer
 * answers nullptr, IsOpen answers false and the void functions return at once. Except for
 * GetDeviceHandle, the defaults leave their output arguments as they were, so a caller must check
 * the answer before reading them. The defaults do not touch record_, which the constructor clears.
 */
#include "SdkCamera.h"

#include <cstring>

namespace lumora::vq {

// Cleared bytewise before a derived constructor body runs. This needs CameraRecord to stay plain
// data: a member with its own constructor, such as a std::string, would be overwritten after it
// was built.
SdkCamera::SdkCamera() { std::memset(&record_, 0, sizeof record_); }
SdkCamera::~SdkCamera() = default;

bool SdkCamera::IsOpen() const { return false; }
// The status code is cast to the type of the amount, so the caller has to compare the answer with
// VQ_ERR_NOT_SUPPORTED before using it as a size.
int32_t SdkCamera::GetMemoryUsage() { return int32_t(VQ_ERR_NOT_SUPPORTED); }
VqStatus SdkCamera::Reserved4(uint32_t) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::Open(CameraRecord*) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::Close() { return VQ_ERR_NOT_SUPPORTED; }
// The image pointer is not set to null here; a caller that tests it instead of the status must
// clear it beforehand.
VqStatus SdkCamera::OpenImage(int32_t, const char*, DriverSettings*, SdkImage**, CameraRecord*, ImageInfoRecord*) {
    return VQ_ERR_NOT_SUPPORTED;
}
VqStatus SdkCamera::CloseImage(SdkImage*) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::Reserved9(uint32_t) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::Reserved10(uint32_t) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::Reserved11(uint32_t) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::GetPropertyList(void*, void*) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::GetProperty(uint32_t, void*, void*) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::SetProperty(uint32_t, void*, void*) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::FindFirstProperty(void*) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::FindNextProperty(void*) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::GetPropertyByName(void*) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::GetFolderList(void*, void*, void*) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::FindFirstFolder(void*, void*) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::FindNextFolder(void*) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::ModifyFolder(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return VQ_ERR_NOT_SUPPORTED;
}
VqStatus SdkCamera::Reserved22(uint32_t) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::Reserved23() { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::PollImages(VqPollRecord*) { return VQ_ERR_NOT_SUPPORTED; }
void SdkCamera::NoOperation() {}
VqStatus SdkCamera::FormatDisk(void*) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::RecoverDisk() { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::CaptureImage() { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::DeleteImage(int32_t, const char*) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::CopyImageToFolder(int32_t, const VqPathRecord*, const char*, uint8_t, void*) {
    return VQ_ERR_NOT_SUPPORTED;
}
VqStatus SdkCamera::CopyImageFileToFolder(int32_t, const VqPathRecord*, const char*, uint8_t) {
    return VQ_ERR_NOT_SUPPORTED;
}
VqStatus SdkCamera::BackUpFileToFolder(VqPathRecord, CameraRecord*, uint32_t) { return VQ_ERR_NOT_SUPPORTED; }
// The list is not emptied: records already in it stay.
VqStatus SdkCamera::ScanFolder(const char*, uint32_t, RecordArray*) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::GetEntryFactsByName(const char*, uint32_t*, uint16_t*, uint16_t*) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::GetEntryFacts(int32_t, uint32_t*, uint16_t*, uint16_t*) { return VQ_ERR_NOT_SUPPORTED; }
// The return type has no room for a status, so nullptr is the refusal here and in
// CreateAttachmentList.
SdkSoundList* SdkCamera::CreateAttachmentListByName(const char*, const char*) { return nullptr; }
SdkSoundList* SdkCamera::CreateAttachmentList(const char*, int32_t) { return nullptr; }
VqStatus SdkCamera::ReadFolderFile(const char*, uint32_t, void*, uint32_t, int32_t, uint32_t) {
    return VQ_ERR_NOT_SUPPORTED;
}
VqStatus SdkCamera::ReadImageBytes(int32_t, uint32_t, void*, uint32_t, int32_t, uint32_t) {
    return VQ_ERR_NOT_SUPPORTED;
}
VqStatus SdkCamera::WriteImageBytes(int32_t, uint32_t, const void*, int32_t, uint32_t) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::WriteFolderFile(const char*, uint32_t, const void*, int32_t, uint32_t) {
    return VQ_ERR_NOT_SUPPORTED;
}
VqStatus SdkCamera::GetImageName(int32_t, char**) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::LoadFirmware(VqPathRecord, CameraRecord*, uint32_t) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::LoadImageFile(VqPathRecord, CameraRecord*, uint32_t) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::Reserved45(uint32_t, uint32_t) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::Reserved46(VqPathRecord, uint32_t) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::Reserved47(uint32_t, uint32_t) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::GetDeviceHandle(uint32_t* out) {
    // Set even though the call is refused: SdkDispatchCameraEvent ignores the status and compares
    // the number alone, so a camera without a handle compares as 0.
    if (out) *out = 0;
    return VQ_ERR_NOT_SUPPORTED;
}
// For a camera that keeps both defaults, an event for handle 0 matches and ends here without
// effect.
void SdkCamera::OnDeviceEvent(uint32_t) {}
VqStatus SdkCamera::SetEntrySize(int32_t, uint32_t) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::SetEntryKind(int32_t, uint32_t) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::RenameImage(int32_t, const char*, const char*, uint32_t) { return VQ_ERR_NOT_SUPPORTED; }
VqStatus SdkCamera::FindEntry(CameraRecord*, int32_t*, const char*, DirectoryEntry*) { return VQ_ERR_NOT_SUPPORTED; }

} // namespace lumora::vq
