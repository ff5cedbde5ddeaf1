#pragma once
// Stand-ins for the saving tests: an image kind that writes TIFF and JPEG
// files through the real exporters and whose saved metadata can be read
// back from its file, the kinds that open existing targets and copies as
// such images, and an image with the rendering a slide or a preview holds.
#include "ExportJPEGImage.h"
#include "JpegQualityPreset.h"
#include "NbErrorCodes.h"
#include "SendToFakes.h"
#include "YlmErrp.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace savetest {

using namespace NimbalCore;

// An image that writes JPEG files too, and whose saved metadata can be
// read back from its file: a line naming the parameters' exposure, the tag,
// the annotation and the IPTC caption.
class BatchImage : public sendtest::SendTestImage {
public:
    using SendTestImage::SendTestImage;
    ExportImage* CreateExportImage(int kind, ImageRendering* rendering, const FilePathSpec& target,
                                   ExportImageArray* array, int32_t flags) override {
        if (kind != 1) return SendTestImage::CreateExportImage(kind, rendering, target, array, flags);
        exportTargets.push_back(target.GetPath());
        exportBytesPerSample.push_back(array ? array->GetBytesPerSample() : 0);
        return new ExportJPEGImage(*rendering, target, array);
    }
    bool GetJPEGQuantizationTables(bool chroma, int rowCode, int columnCode, int* table, int* quality) override {
        qualityCodes.push_back(columnCode);
        return GetJpegQuantTable(0, chroma, rowCode, columnCode, table, quality);
    }
    std::string GetAnnotation() override { return annotation; }
    void SetAnnotation(const std::string& text) override { annotation = text; }
    void WriteAllMetaDataToFile() override {
        ++metadataWrites;
        if (failWrite) YLM_THROW("Test::WriteAllMetaDataToFile", failCode);
        std::ofstream(GetFilePathSpec().GetPath(), std::ios::binary | std::ios::app)
            << "|meta exposure=" << GetProcessParams()->exposureCompensation << " tagged=" << IsTagged()
            << " note=" << annotation;
    }
    void MarkModified() { modified_ = true; }
    bool CanSaveProcessParams() override { return storesSettings; }

    std::string annotation;
    bool storesSettings = true;
    bool failWrite = false;
    int failCode = NbErrFileWriteFailed;
    std::vector<int> qualityCodes;
    int metadataWrites = 0;
};

// Existing targets and as-is copies open as BatchImage.
class BatchKinds : public sendtest::TargetKinds {
public:
    Image* NewFinishedTIFFImage(const FilePathSpec& path) override { return new BatchImage(path.GetPath()); }
};

struct BatchSlide {
    explicit BatchSlide(const std::string& path) : image(new BatchImage(path)), ref(image) {
        ImageProcessParam p;
        p.crop = image->GetImageRect();
        rendering = std::make_shared<ImageRendering>(ref, p);
    }
    BatchImage* image;
    ImageRef ref;
    std::shared_ptr<ImageRendering> rendering;
};

} // namespace savetest
