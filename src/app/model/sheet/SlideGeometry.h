#pragma once
// The geometry of one slide of a contact sheet: where its thumbnail sits on
// the mount, where the marks of its information strip go, the texts it
// shows (exposure, shortened file name), and the conversions between the
// thumbnail and the image (crop rectangles, points). Image rectangles are
// inclusive: an image of W x H pixels is (0, 0, W - 1, H - 1); the image
// rectangle on the slide is exclusive (right = left + thumbnail width).
#include "IntPoint.h"
#include "IntRect.h"

#include <string>

class SlideGeometry {
public:
    enum Mark : int {
        kBalanceMark,
        kLightingMark,
        kLookMark,
        kNoiseMark,
        kSharpeningMark,
        kExposureText,
        kTaggedMark,
        kLockedMark,
        kSoundsMark
    };
    static constexpr int kMarkY = 3;
    static constexpr int kMarkWidth = 16;
    static constexpr int kMarkHeight = 15;

    // The free border around the thumbnail for a slide of that size.
    static int Margin(int slideWidth, int slideHeight);
    // The size a thumbnail is shown at before fitting: the rendering's
    // thumbnail size times the image's thumbnail scale (truncated), halved
    // at 50 % and doubled at 200 %, turned like the rendered picture
    // (pictureWidth x pictureHeight; 0 x 0 keeps it as it is).
    static IntPoint DisplaySize(int thumbWidth, int thumbHeight, double scale, int zoom, int pictureWidth,
                                int pictureHeight);
    // Fits a picture of that size onto the slide: 1:1 when it fits, else
    // its longer side made the room the margin leaves. The thumbnail is
    // centred on the whole slide, strip included.
    void Place(int slideWidth, int slideHeight, int pictureWidth, int pictureHeight);

    int SlideWidth() const { return slideWidth_; }
    int SlideHeight() const { return slideHeight_; }
    int ThumbnailWidth() const { return thumbWidth_; }
    int ThumbnailHeight() const { return thumbHeight_; }
    const IntRect& ImageRect() const { return imageRect_; }
    // Whether a client point of the slide lies on the thumbnail.
    bool OnThumbnail(IntPoint client) const;

    // The crop (inclusive, image pixels) of an image of W x H on the
    // thumbnail; common: one scale, the larger, for both extents. An empty
    // crop gives an all-zero rectangle.
    IntRect CropInThumbnail(const IntRect& crop, int imageWidth, int imageHeight, bool common) const;
    // A thumbnail rectangle as the image's crop: all zero is the whole
    // image; else scaled, kept inside the image, and aligned so that the
    // crop starts on even coordinates with an even width and height (never
    // past the image's last column or row).
    IntRect CropFromThumbnail(const IntRect& thumbRect, int imageWidth, int imageHeight, bool common) const;
    // The image point under a client point; scale: image pixels per
    // thumbnail pixel.
    IntPoint ThumbnailToImagePoint(IntPoint client, int imageWidth, int imageHeight, double* scale = nullptr) const;

    // The x of a mark of the strip at that zoom; 0 when the zoom draws none.
    static int MarkX(Mark mark, int zoom);
    // The exposure compensation as the strip shows it: a sign unless 0,
    // one decimal in the user's separator.
    static std::string ExposureText(double compensation);
    // The most characters of a file name shown at that zoom, and the name
    // as shown (shortened around "~", the extension kept; at 50 % without
    // the extension).
    static int NameLimit(int zoom);
    static std::string ShownName(const std::string& name, int zoom);
    // The name as printed under a slide: at most 13 characters at 50 %, 32
    // at 200 %, else 15; a longer one keeps its first characters, then "~"
    // and the extension (none at 50 %).
    static std::string PrintedName(const std::string& name, int zoom);
    // Text sizes of the slide number and name, in points.
    static double TextPoints(int zoom);
    // The slide number's top-left corner and the file-type mark's.
    IntPoint NumberPosition(int zoom) const;
    IntPoint FileTypeMarkPosition(int zoom) const;
    // The name's left edge for a text of that width, and its bottom.
    int NameX(int zoom, int textWidth) const;
    int NameBottom(int zoom) const;

private:
    int slideWidth_ = 0;
    int slideHeight_ = 0;
    int thumbWidth_ = 0;
    int thumbHeight_ = 0;
    IntRect imageRect_;
};
