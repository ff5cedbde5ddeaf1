/*
 * Each non-null pointer holds one reference, and the holder whose Release answers true passes the
 * image to Image::End.
 */
#include "ImageRef.h"

#include "Image.h"

namespace NimbalCore {

ImageRef::ImageRef(Image* image) : image_(image) {
    if (image_) image_->AddReference();
}

ImageRef& ImageRef::operator=(Image* image) {
    if (image == image_) return *this;
    Image* old = image_;
    image_ = image;
    // The new image is counted before the old one is released.
    if (image_) image_->AddReference();
    if (old && old->Release()) Image::End(old);
    return *this;
}

void ImageRef::Reset() {
    Image* old = image_;
    image_ = nullptr;
    if (old && old->Release()) Image::End(old);
}

} // namespace NimbalCore
