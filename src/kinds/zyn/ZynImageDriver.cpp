// ZynImage: the connection to the camera interface, the looks the interface
// applies itself, and the colour transforms of its pixels.
#include "ZynImage.h"

#include "ColorEngine.h"
#include "ColorProfile.h"
#include "ColorServices.h"
#include "ImagePool.h"
#include "NbErrorCodes.h"
#include "PixelArray.h"
#include "ProgressCB.h"
#include "StaticProfileTable.h"
#include "YlmErrp.h"
#include "ZynImageLocks.h"
#include "ZynRenderProgressScope.h"
#include "ZynSDKLookDesc.h"

#include <algorithm>

namespace NimbalCore {

namespace {

// Opens and closes the camera interface and its colour engine, and answers questions about the
// looks the interface applies. Opening fills one shared record with the look descriptions, then
// builds three sorted name lists from them. The look queries read that record, so they have
// nothing to give before the driver has opened. Apart from that, the colour code turns a set's
// colour mode and output space into a transform and runs it over a thumbnail in place, and two
// callbacks report progress and step through a buffer.
struct LookStatics {
    YlmRefPtr<ZynSDKLookDesc> looks[ZynImage::LookCount];
    std::vector<std::string> twoLookNames, fourLookNames, grayLookNames;
};

// Kept for the whole run: images may ask for the names after teardown.
LookStatics& Statics() {
    static auto* statics = new LookStatics;
    return *statics;
}

// The look's profile file and the interface's number for it.
const struct {
    // Rows are picked by Look, so they must stay in the order of that enum. Numbers repeat between
    // colour and grayscale: 0 is both ZynProductLook and ZynProductGrayscale, which is why
    // LookIndexForName reports grayscale apart from the number.
    const char* file;
    int32_t number;
} kLooks[ZynImage::LookCount] = {
    {"ZynProductLook.icm", 0},     {"ZynPortraitLook.icm", 1},     {"ZynProductLookRed.icm", 2},
    {"ZynPortraitLookRed.icm", 3}, {"ZynProductGrayscale.icm", 0}, {"ZynPortraitGrayscale.icm", 1},
};

// Reads each description without a null check, so OpenDriver fills all the looks before it calls
// this. The order in the caller's list matters only between names that ProfileNameLess treats as
// equal.
std::vector<std::string> Names(std::initializer_list<ZynImage::Look> looks) {
    std::vector<std::string> names;
    for (ZynImage::Look look : looks) names.push_back(Statics().looks[look]->Name());
    std::stable_sort(names.begin(), names.end(), &ColorEngine::ProfileNameLess);
    return names;
}

std::string LookName(ZynImage::Look look) {
    const YlmRefPtr<ZynSDKLookDesc>& desc = Statics().looks[look];
    return desc ? desc->Name() : std::string();
}

} // namespace

void ZynImage::OpenDriver() {
    SdkVersionRecord version = VQ_SDK_VERSION_RECORD_INIT;
    uint32_t status = 0;
    {
        // The table is held for the open call alone; the block ends before the colour engine
        // starts and the looks are made.
        ZynImageLocks::TableChange change;
        status = VqOpenDriver(&version, VQ_OPEN_NO_FIREWIRE);
    }
    // Two nonzero statuses are let through as a working start; any other one throws before a look
    // exists.
    if (status != 0 && status != VQ_ERR_DEFAULTS_KEPT && status != VQ_ERR_PREFS_READ)
        YLM_THROW("ZynImage::OpenDriver", NbErrLibraryFailed);
    ColorEngine* engine = ColorEngine::Instance(0, 1);
    if (const int started = engine->GetStartupStatus()) YLM_THROW("ZynImage::OpenDriver", started);

    LookStatics& s = Statics();
    for (int look = 0; look < LookCount; ++look)
        s.looks[look] = new ZynSDKLookDesc(StaticProfileTable::Description(kLooks[look].file), kLooks[look].number);
    s.twoLookNames = Names({ProductLook, PortraitLook, ProductGrayscale, PortraitGrayscale});
    s.fourLookNames = Names(
        {ProductLook, PortraitLook, ReducedProductLook, ReducedPortraitLook, ProductGrayscale, PortraitGrayscale});
    s.grayLookNames = Names({ProductGrayscale, PortraitGrayscale});
}

// Once the colour looks are dropped, GetLookDesc gives null for them and LookIndexForName no
// longer matches their names, while grayscale names still resolve.
void ZynImage::CloseDriver() {
    {
        ZynImageLocks::TableChange change;
        VqCloseDriver();
    }
    // The grayscale looks and the name lists stay until the run ends.
    for (Look look : {ProductLook, PortraitLook, ReducedProductLook, ReducedPortraitLook})
        Statics().looks[look].Reset();
}

void ZynImage::InstallPoolStep() {
    ImagePool::SetComponent(
        ImagePool::CameraInterface,
        [] {
            // A failure leaves as an exception, so the 0 below is reached only when the driver
            // opened.
            OpenDriver();
            return 0;
        },
        &CloseDriver);
}

YlmRefPtr<ZynSDKLookDesc> ZynImage::GetLookDesc(Look look) {
    if (look < 0 || look >= LookCount) return YlmRefPtr<ZynSDKLookDesc>();
    return Statics().looks[look];
}

std::vector<std::string> ZynImage::GetTwoLookNames() { return Statics().twoLookNames; }
std::vector<std::string> ZynImage::GetFourLookNames() { return Statics().fourLookNames; }
std::vector<std::string> ZynImage::GetGrayLookNames() { return Statics().grayLookNames; }

// Searches the colour looks first, then the grayscale ones, skipping any that are not loaded.
int ZynImage::LookIndexForName(const std::string& name, int* grayscale) {
    for (Look look : {ProductLook, PortraitLook, ReducedProductLook, ReducedPortraitLook}) {
        const YlmRefPtr<ZynSDKLookDesc>& desc = Statics().looks[look];
        if (desc && desc->Name() == name) {
            if (grayscale) *grayscale = 0;
            return desc->GetLookNumber();
        }
    }
    for (Look look : {ProductGrayscale, PortraitGrayscale}) {
        const YlmRefPtr<ZynSDKLookDesc>& desc = Statics().looks[look];
        if (desc && desc->Name() == name) {
            if (grayscale) *grayscale = 1;
            return desc->GetLookNumber();
        }
    }
    // An unknown name gives 0, the same number as the product look, and leaves *grayscale
    // untouched, so the caller must set it beforehand.
    return 0;
}

std::string ZynImage::LookNameForIndex(int index, bool grayscale) {
    switch (index) {
    case 0: return LookName(grayscale ? ProductGrayscale : ProductLook);
    case 1: return LookName(grayscale ? PortraitGrayscale : PortraitLook);
    // There are only two grayscale looks, so numbers 2 and 3 fold onto them: 3 with grayscale
    // gives the portrait grayscale name, which LookIndexForName turns back into 1, not 3.
    case 2: return LookName(grayscale ? ProductGrayscale : ReducedProductLook);
    case 3: return LookName(grayscale ? PortraitGrayscale : ReducedPortraitLook);
    default: return LookName(ProductLook);
    }
}

std::vector<std::string> ZynImage::GetAvailableLooks() {
    if (!isColor_) return GetGrayLookNames();
    if (lookCount_ == 2) return GetTwoLookNames();
    if (lookCount_ == 4) return GetFourLookNames();
    return {};
}

// Colour -----------------------------------------------------------------------------

YlmRefPtr<ColorTransform> ZynImage::BuildColorTransform(const ImageProcessParam& params, int flags, int kind) {
    // A null result means there is nothing to convert, and ConvertThumbnail then leaves the pixels
    // alone.
    ColorServices* services = ColorServices::Get();
    // Without a colour engine the interface's pixels are used as they are.
    if (!services) return YlmRefPtr<ColorTransform>();
    const ImageProcessParam::ImageColorMode lookKind = params.colorMode;
    if (lookKind == ImageProcessParam::ColorModeLinear) return YlmRefPtr<ColorTransform>();
    const std::string source = StaticProfileTable::Description(StaticProfileTable::kZynRGB);
    if (lookKind == ImageProcessParam::ColorModeFileProfile) {
        // The profile's own transform starts from the interface's RGB, so the Lab-to-output half
        // has no counterpart here. The flags are not used on this path.
        if (kind == 3) return YlmRefPtr<ColorTransform>();
        YlmRefPtr<ColorSpaceDesc> found = services->FindProfile(source);
        auto* profile = dynamic_cast<ColorProfile*>(found.Get());
        return profile ? profile->GetTransform(1) : YlmRefPtr<ColorTransform>();
    }
    const std::string lab = StaticProfileTable::Description(StaticProfileTable::kLab);
    const std::string working = params.GetWorkingSpaceName();
    std::string destination;
    // The default output space goes to the display even when the set names a working space.
    // Otherwise a working space that is empty or equal to the source ends without a transform.
    if (params.outputSpaceMode == ImageProcessParam::OutputSpaceDefault)
        destination = StaticProfileTable::DisplayDescription();
    else if (!working.empty() && working != source)
        destination = working;
    else
        return YlmRefPtr<ColorTransform>();
    // Kind 2 is the first half, source to Lab, kind 3 the second half, Lab to destination, and any
    // other kind goes straight from source to destination.
    std::vector<ProfileChainEntry> chain;
    switch (kind) {
    case 2: chain = {{source, 1, {}}, {lab, 2, {}}}; break;
    case 3: chain = {{lab, 1, {}}, {destination, 2, {}}}; break;
    default: chain = {{source, 1, {}}, {destination, 2, {}}}; break;
    }
    return services->GetTransform(chain, flags);
}

void ZynImage::ConvertThumbnail(const ImageProcessParam& params, PixelArray& destination) {
    if (params.colorMode == ImageProcessParam::ColorModeLinear ||
        params.colorMode == ImageProcessParam::ColorModeGrayscale)
        return;
    const int flags = destination.GetBytesPerSample() == 2 ? PixelSample16 : PixelSample8;
    YlmRefPtr<ColorTransform> transform = BuildColorTransform(params, flags, 1);
    if (!transform) return;
    PixelLayout layout = destination.GetBufferDescriptor();
    if (layout.channels == 1) {
        // A single-channel buffer is presented with as many channels as the transform takes in,
        // with the second and third based on the first, so a three-channel transform reads the
        // same grey sample three times.
        int32_t in = 0, out = 0;
        transform->GetChannels(&in, &out);
        layout.channels = std::max(in, 1);
        layout.base[1] = layout.base[2] = layout.base[0];
    }
    // Source and destination are the same layout, so the pixels are overwritten where they lie.
    transform->Evaluate(layout, layout);
}

// The interface's callbacks --------------------------------------------------------

int32_t ZynImage::ProgressCallback(int32_t, int32_t percent, int32_t, int32_t userValue) {
    // ExportJPEG passes 0 here when its caller gave no progress object; the work then simply goes
    // on.
    if (userValue == 0) return 1;
    return ZynRenderProgressScope::Step(percent & 0xFFFF) ? 1 : 0;
}

void* ZynImage::RowCallback(void* buffer, uint32_t byteCount, int32_t) {
    if (!buffer) return nullptr;
    return static_cast<uint8_t*>(buffer) + byteCount;
}

} // namespace NimbalCore
