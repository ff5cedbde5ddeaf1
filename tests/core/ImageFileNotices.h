#pragma once
// Stands for an open preview of an image in the tests: counts the notices
// that the image's file changed or went, which close a preview.
#include "ImageChangeCB.h"

#include <atomic>

namespace coretest {

class ImageFileNotices : public NimbalCore::ImageChangeCB {
public:
    void ImageFileChanged(const NimbalCore::FilePathSpec&) override { ++told; }
    void ProcessParamsChanged(const NimbalCore::FilePathSpec&) override {}
    void SoundsChanged(const NimbalCore::FilePathSpec&) override {}
    void ImageSaved(const NimbalCore::FilePathSpec&) override {}
    void TagChanged(const NimbalCore::FilePathSpec&) override {}
    void ImageRenamed(const NimbalCore::FilePathSpec&, const NimbalCore::FilePathSpec&) override {}
    std::atomic<int> told{0};
};

} // namespace coretest
