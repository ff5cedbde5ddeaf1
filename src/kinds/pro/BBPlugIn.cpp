/*
 * Turns one loaded driver library into a table of callable entries and decides whether it can be
 * used at all. The order is Bind, then InitializeContext, then the driver calls, and
 * TerminateContext at the end, which the destructor also runs. LoadFolder takes each library of a
 * folder through the first two steps and keeps those that pass both. AcceptsExtension asks the
 * driver, through the context, which file extension it reads.
 */
#include "BBPlugIn.h"

#include <cctype>
#include <cstring>

namespace NimbalCore {

namespace {

template <typename Entry>
void BindDriverEntry(const YlmRefPtr<LoadableModule>& module, const char* name, Entry& entry) {
    // The cast checks nothing: a name paired with an entry of another signature would still
    // compile and go wrong only when called.
    entry = reinterpret_cast<Entry>(module->GetSymbol(name));
}

} // namespace

// The empty braces set the driver entries to null, so the null tests below answer no before Bind
// has run or when the library does not load.
BBPlugIn::BBPlugIn(const YlmRefPtr<LoadableModule>& module) : BBProcs_struct{}, module_(module) {}

BBPlugIn::~BBPlugIn() {
    try {
        // module_ is destroyed only after this body, so the library is still held while its
        // Terminate runs.
        TerminateContext();
    } catch (...) {
        // A driver that throws on the way out is left to the library's end.
    }
}

bool BBPlugIn::Bind() {
    if (!module_ || !module_->Load()) return false;
    BindDriverEntry(module_, "VrelInitialize", Initialize);
    BindDriverEntry(module_, "VrelTerminate", Terminate);
    BindDriverEntry(module_, "VrelFreeRef", FreeRef);
    BindDriverEntry(module_, "VrelGetAttributeInfo", GetAttributeInfo);
    BindDriverEntry(module_, "VrelGetAttributeValue", GetAttributeValue);
    BindDriverEntry(module_, "VrelSetAttributeValue", SetAttributeValue);
    BindDriverEntry(module_, "VrelAllocImage", AllocImage);
    BindDriverEntry(module_, "VrelGetImageRectangle", GetImageRectangle);
    BindDriverEntry(module_, "VrelSampleBalance", SampleBalance);
    BindDriverEntry(module_, "VrelSampleBalanceKelvin", SampleBalanceKelvin);
    BindDriverEntry(module_, "VrelSavePersistentAttributes", SavePersistentAttributes);
    BindDriverEntry(module_, "VrelSetCameraAddedNotification", SetCameraAddedNotification);
    BindDriverEntry(module_, "VrelIteratorNext", IteratorNext);
    BindDriverEntry(module_, "VrelIteratorFind", IteratorFind);
    BindDriverEntry(module_, "VrelIteratorReset", IteratorReset);
    BindDriverEntry(module_, "VrelAllocCameraIterator", AllocCameraIterator);
    BindDriverEntry(module_, "VrelSendCommand", SendCommand);
    BindDriverEntry(module_, "VrelSetCameraEventNotification", SetCameraEventNotification);
    BindDriverEntry(module_, "VrelAllocPropertyIterator", AllocPropertyIterator);
    BindDriverEntry(module_, "VrelAllocDirectoryIterator", AllocDirectoryIterator);
    BindDriverEntry(module_, "VrelAllocDirItemByPath", AllocDirItemByPath);
    BindDriverEntry(module_, "VrelStartCaptureSession", StartCaptureSession);
    BindDriverEntry(module_, "VrelEndCaptureSession", EndCaptureSession);
    BindDriverEntry(module_, "VrelSetDirectoryUpdateNotification", SetDirectoryUpdateNotification);
    BindDriverEntry(module_, "VrelDeleteDirItem", DeleteDirItem);
    BindDriverEntry(module_, "VrelAllocIORef", AllocIORef);
    BindDriverEntry(module_, "VrelAllocIORefFromFileHandleRef", AllocIORefFromFileHandleRef);
    BindDriverEntry(module_, "VrelAllocIORefFromPtr", AllocIORefFromPtr);
    BindDriverEntry(module_, "VrelRead", Read);
    BindDriverEntry(module_, "VrelWrite", Write);
    BindDriverEntry(module_, "VrelSetPosition", SetPosition);
    BindDriverEntry(module_, "VrelGetPosition", GetPosition);
    BindDriverEntry(module_, "VrelGetImageRectangleWithTest", GetImageRectangleWithTest);
    BindDriverEntry(module_, "VrelCheckImage", CheckImage);
    BindDriverEntry(module_, "VrelAllocImageByPath", AllocImageByPath);
    // AllocImage and AllocIORefFromFileHandleRef are not tested here, so a usable binding may lack
    // them; ProImage::Open checks both before it calls them.
    const bool required = Initialize && Terminate && FreeRef && GetAttributeInfo && GetAttributeValue &&
                          SetAttributeValue && GetImageRectangle && SampleBalance && SampleBalanceKelvin &&
                          SavePersistentAttributes;
    return required && (IsCameraDriver() || IsFileDriver());
}

bool BBPlugIn::IsCameraDriver() const { return IteratorNext && IteratorFind && AllocIORef; }

// A library that exports the camera entries and AllocImageByPath counts as a camera driver alone,
// so the two answers are never both true.
bool BBPlugIn::IsFileDriver() const { return !IsCameraDriver() && AllocImageByPath; }

int BBPlugIn::InitializeContext() {
    if (!Initialize) return -1;
    return Initialize(0, &context_);
}

int BBPlugIn::TerminateContext() {
    // After a success a second call does nothing and answers 0. After a failure the context stays,
    // and the destructor tries once more.
    if (context_ == 0 || !Terminate) return 0;
    const int status = Terminate(context_);
    if (status == 0) context_ = 0;
    return status;
}

bool BBPlugIn::AcceptsExtension(const std::string& extension) {
    try {
        // The driver is asked until it gives a usable name, which is then kept. A failed read
        // leaves extension_ empty, so the next call asks again.
        if (extension_.empty()) {
            if (!GetAttributeInfo || !GetAttributeValue) return false;
            int32_t type = 0, size = 0;
            if (GetAttributeInfo(context_, VrelAttrPlugInExtension, &type, &size) != 0 || type != VrelTypeText ||
                size <= 0)
                return false;
            std::string buffer(size_t(size), '\0');
            // Goes in as the room in the buffer and comes back as the count written; a count
            // outside 0 to size is refused before the resize.
            int32_t delivered = size;
            if (GetAttributeValue(context_, VrelAttrPlugInExtension, &delivered, buffer.data()) != 0) return false;
            if (delivered < 0 || delivered > size) return false;
            buffer.resize(size_t(delivered));
            // Brings the driver's text to the form the caller passes: ".abc" with a count of 4
            // loses its dot and is kept as "ABC".
            if (!buffer.empty() && buffer[0] == '.') buffer.erase(0, 1);
            for (char& c : buffer) c = char(std::toupper(static_cast<unsigned char>(c)));
            extension_ = buffer;
            if (extension_.empty()) return false;
        }
        return extension == extension_;
    } catch (...) {
        // A name that cannot be read from the plug-in matches no file.
        return false;
    }
}

std::vector<YlmRefPtr<BBPlugIn>> BBPlugIn::LoadFolder(const FilePathSpec& folder) {
    std::vector<YlmRefPtr<BBPlugIn>> list;
    if (!folder.Exists()) return list;
    std::vector<YlmRefPtr<LoadableModule>> modules = LoadableModule::LoadAllInFolder(folder);
    for (auto& module : modules) AddUsablePlugIn(list, module);
    return list;
}

void BBPlugIn::AddUsablePlugIn(std::vector<YlmRefPtr<BBPlugIn>>& list, const YlmRefPtr<LoadableModule>& module) {
    YlmRefPtr<BBPlugIn> plugIn(new BBPlugIn(module));
    // The context is initialised only after a successful Bind. A plug-in that fails either step is
    // not listed, and its last reference goes with this local pointer.
    if (plugIn->Bind() && plugIn->InitializeContext() == 0) list.push_back(plugIn);
}

} // namespace NimbalCore
