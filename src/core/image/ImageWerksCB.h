#pragma once
// The callback through which a folder scan delivers the images it finds to
// the document that started it.
#include "ImageRef.h"

namespace NimbalCore {

class ImageWerksCB {
public:
    // The answer of ImageFound that stops the scan at once.
    static constexpr int kStopScan = 2001;

    // Any answer but kStopScan lets the scan go on.
    virtual int ImageFound(ImageRef image) = 0;

protected:
    ~ImageWerksCB() = default;
};

} // namespace NimbalCore
