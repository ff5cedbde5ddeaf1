/*
 * Builds ICC profiles with LittleCMS and writes them as files into one folder. Each public builder
 * creates a profile handle, sets its class and tags, and hands it to save, which adds the common
 * header fields and texts, serialises the profile, patches the bytes and closes the handle. The
 * table-based profiles get their pipelines from tablePipeline, which runs one of the sampler
 * callbacks over a colour grid. A builder must not use its handle after save, whether that
 * succeeded or not.
 */
#include "ProfileWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Packs the first four characters into a number, first character highest, so "text" becomes
// 0x74657874. The string must have at least four.
constexpr uint32_t sig(const char* s) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

void putBE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

// ROMM RGB (D50) to XYZ and back.
const double kRommToXYZ[3][3] = {{0.7977, 0.1352, 0.0313}, {0.2880, 0.7119, 0.0001}, {0.0000, 0.0000, 0.8249}};

// Inverts by cofactors divided by the determinant, so m must not be singular. out must be a
// different array from m, because elements of m are still read after the first results are stored.
void invert(const double m[3][3], double out[3][3]) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
}

// Carries the look through the void pointer of the sampler interface. It can live on the caller's
// stack because sampling finishes inside tablePipeline.
struct LookCargo {
    ProfileWriter::Look look;
};

int lookForward(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto& look = static_cast<LookCargo*>(cargo)->look;
    double lin[3];
    for (int i = 0; i < 3; ++i) lin[i] = std::pow(in[i] / 65535.0, 1.8);
    // The matrix rows add up to 0.9642, 1.0000 and 0.8249, the D50 white, so full white arrives at
    // L = 100 with a and b near 0 before the look changes it.
    cmsCIEXYZ xyz{kRommToXYZ[0][0] * lin[0] + kRommToXYZ[0][1] * lin[1] + kRommToXYZ[0][2] * lin[2],
                  kRommToXYZ[1][0] * lin[0] + kRommToXYZ[1][1] * lin[1] + kRommToXYZ[1][2] * lin[2],
                  kRommToXYZ[2][0] * lin[0] + kRommToXYZ[2][1] * lin[1] + kRommToXYZ[2][2] * lin[2]};
    cmsCIELab lab;
    cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
    // Contrast pivots on L = 50: with 1.2, L 70 becomes 74 and L 30 becomes 26. Warmth is added
    // after the saturation scaling, so it shifts neutrals too and does not depend on saturation.
    lab.L = 50.0 + (lab.L - 50.0) * look.contrast;
    lab.a *= look.saturation;
    lab.b = lab.b * look.saturation + look.warmth;
    if (lab.L < 0) lab.L = 0;
    if (lab.L > 100) lab.L = 100;
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

// Converts encoded Lab back to ROMM RGB by the plain formulas. It takes nothing from the look, so
// its table depends only on the grid size. The inverse matrix is computed on the first call and
// kept, since the sampler runs once for every node.
int lookReverse(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
    static double inverse[3][3];
    static bool ready = false;
    if (!ready) {
        invert(kRommToXYZ, inverse);
        ready = true;
    }
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    cmsCIEXYZ xyz;
    cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab);
    const double v[3] = {xyz.X, xyz.Y, xyz.Z};
    for (int i = 0; i < 3; ++i) {
        double lin = inverse[i][0] * v[0] + inverse[i][1] * v[1] + inverse[i][2] * v[2];
        // Lab nodes can lie outside ROMM's range. Clamping must come before the power, as a
        // negative base with a fractional exponent gives NaN.
        lin = lin < 0 ? 0 : lin > 1 ? 1 : lin;
        out[i] = cmsUInt16Number(std::floor(std::pow(lin, 1.0 / 1.8) * 65535.0 + 0.5));
    }
    return TRUE;
}

// The weights add up to 1, so neutral input keeps its value and the result stays within 16 bits.
// Full red, 65535, gives 19595 in all three channels.
int grayForward(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
    const double y = 0.299 * in[0] + 0.587 * in[1] + 0.114 * in[2];
    const auto g = cmsUInt16Number(std::floor(y + 0.5));
    out[0] = out[1] = out[2] = g;
    return TRUE;
}

int identity(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    return TRUE;
}

// [identity curves, table, identity curves]: the shape both lut16 and the
// version 4 table types store.
cmsPipeline* tablePipeline(cmsContext ctx, int grid, cmsSAMPLER16 sampler, void* cargo) {
    cmsPipeline* p = cmsPipelineAlloc(ctx, 3, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(ctx, cmsUInt32Number(grid), 3, 3, nullptr);
    // The sampler fills grid x grid x grid nodes, 4913 for a grid of 17. On failure whatever was
    // allocated is freed here and the caller gets null.
    if (!p || !clut || !cmsStageSampleCLut16bit(clut, sampler, cargo, 0)) {
        if (clut) cmsStageFree(clut);
        if (p) cmsPipelineFree(p);
        return nullptr;
    }
    // Inserted stages belong to the pipeline, so freeing it frees them as well. Null curves stand
    // for identity.
    cmsPipelineInsertStage(p, cmsAT_BEGIN, cmsStageAllocToneCurves(ctx, 3, nullptr));
    cmsPipelineInsertStage(p, cmsAT_END, clut);
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(ctx, 3, nullptr));
    return p;
}

} // namespace

ProfileWriter::ProfileWriter(std::string folder)
    : folder_(std::move(folder)), ctx_(cmsCreateContext(nullptr, nullptr)) {}

// Objects made in this context must be released before it goes; save closes the profiles it
// receives.
ProfileWriter::~ProfileWriter() { cmsDeleteContext(ctx_); }

void ProfileWriter::addTextTag(cmsHPROFILE h, const char* signature, const char* text) {
    // 'text' type: signature, 4 reserved bytes, ASCII with its NUL.
    std::vector<uint8_t> data(8 + std::strlen(text) + 1, 0);
    // The vector starts zeroed, which supplies the reserved bytes and the closing NUL. "Look"
    // makes 13 bytes.
    std::memcpy(data.data(), "text", 4);
    std::memcpy(data.data() + 8, text, std::strlen(text));
    cmsWriteRawTag(h, cmsTagSignature(sig(signature)), data.data(), cmsUInt32Number(data.size()));
}

// Takes over h and closes it on success and failure alike. The version is set before the text tags
// are written, because LittleCMS picks a tag's type from the profile version at that moment.
bool ProfileWriter::save(cmsHPROFILE h, const std::string& file, const std::string& description, double version,
                         bool withDescription) {
    cmsSetProfileVersion(h, version);
    cmsSetHeaderManufacturer(h, sig("ORVE"));
    cmsSetHeaderModel(h, 0);
    // Writing null data removes a tag. The description needs the same treatment below, since
    // LittleCMS puts one of its own into the RGB profiles it creates.
    cmsWriteTag(h, cmsSigDeviceMfgDescTag, nullptr);
    cmsWriteTag(h, cmsSigDeviceModelDescTag, nullptr);
    if (withDescription) {
        cmsMLU* mlu = cmsMLUalloc(ctx_, 1);
        cmsMLUsetASCII(mlu, "en", "US", description.c_str());
        cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
        cmsMLUfree(mlu);
    } else {
        cmsWriteTag(h, cmsSigProfileDescriptionTag, nullptr);
    }
    cmsMLU* copyright = cmsMLUalloc(ctx_, 1);
    cmsMLUsetASCII(copyright, "en", "US", "Generated for Lumora. No copyright.");
    cmsWriteTag(h, cmsSigCopyrightTag, copyright);
    cmsMLUfree(copyright);

    cmsUInt32Number size = 0;
    // The call with a null buffer only reports the size needed; the second one fills the buffer.
    if (!cmsSaveProfileToMem(h, nullptr, &size)) {
        error_ = file + ": cannot be serialised";
        cmsCloseProfile(h);
        return false;
    }
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    // Header fields LittleCMS fills with its own values: the preferred module
    // and creator become the maker's, the date a fixed one so builds repeat,
    // and the profile ID is cleared (not computed).
    putBE32(bytes, 4, sig("OCMS"));
    const uint16_t date[6] = {2004, 1, 1, 0, 0, 0};
    // ICC dates are six big-endian 16-bit numbers from byte 24, so 2004 is stored as 07 D4.
    for (int i = 0; i < 6; ++i) {
        bytes[24 + 2 * i] = uint8_t(date[i] >> 8);
        bytes[25 + 2 * i] = uint8_t(date[i]);
    }
    putBE32(bytes, 40, sig("APPL"));
    putBE32(bytes, 80, sig("ORVE"));
    std::memset(bytes.data() + 84, 0, 16);

    const std::string path = folder_ + "/" + file;
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    // The data goes to a temporary name first, so a failed write does not leave a partial file
    // under the final one.
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that it runs even after a short write. Its result
    // counts because buffered data may reach the disk only then.
    if (f) ok = std::fclose(f) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(temp.c_str());
        error_ = path + ": cannot be written";
    }
    return ok;
}

bool ProfileWriter::matrixShaper(const std::string& file, const std::string& description, cmsProfileClassSignature cls,
                                 const cmsCIExyYTRIPLE& primaries, const cmsCIExyY& white, cmsToneCurve* curve,
                                 double version) {
    // One curve serves all three channels. It stays the caller's to free.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfileTHR(ctx_, &white, &primaries, curves);
    if (!h) {
        error_ = file + ": cannot be built";
        return false;
    }
    // LittleCMS creates RGB profiles as display profiles, so the requested class has to be set
    // afterwards.
    cmsSetDeviceClass(h, cls);
    return save(h, file, description, version);
}

bool ProfileWriter::look(const std::string& file, const std::string& description, const Look& look, int grid,
                         const char* versionText) {
    cmsHPROFILE h = cmsCreateProfilePlaceholder(ctx_);
    LookCargo cargo{look};
    cmsPipeline* a2b = tablePipeline(ctx_, grid, lookForward, &cargo);
    cmsPipeline* b2a = tablePipeline(ctx_, grid, lookReverse, nullptr);
    if (!h || !a2b || !b2a) {
        error_ = file + ": cannot be built";
        return false;
    }
    // Must come before the tables are written: from version 4 on LittleCMS stores them as its
    // newer table types, below that as lut16. save sets the same version again.
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigInputClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    cmsSetPCS(h, cmsSigLabData);
    cmsSetHeaderRenderingIntent(h, INTENT_PERCEPTUAL);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsWriteTag(h, cmsSigAToB0Tag, a2b);
    cmsWriteTag(h, cmsSigBToA0Tag, b2a);
    // cmsWriteTag keeps its own copy, so the pipelines can go before the profile is saved.
    cmsPipelineFree(a2b);
    cmsPipelineFree(b2a);
    addTextTag(h, "K011", "Look");
    addTextTag(h, "K031", versionText);
    return save(h, file, description, 4.3);
}

bool ProfileWriter::grayLink(const std::string& file, const std::string& description, const char* versionText) {
    cmsHPROFILE h = cmsCreateProfilePlaceholder(ctx_);
    cmsPipeline* a2b = tablePipeline(ctx_, 17, grayForward, nullptr);
    if (!h || !a2b) {
        error_ = file + ": cannot be built";
        return false;
    }
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigLinkClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    // A device link has no connection space of its own: this field names the output space, here
    // RGB again, and one A2B0 table does the whole conversion.
    cmsSetPCS(h, cmsSigRgbData);
    cmsWriteTag(h, cmsSigAToB0Tag, a2b);
    cmsPipelineFree(a2b);
    addTextTag(h, "K011", "Look");
    addTextTag(h, "K031", versionText);
    return save(h, file, description, 4.3);
}

bool ProfileWriter::toneCurveLink(const std::string& file, const std::string& description, double strength) {
    // A gentle S shape: a sigmoid blended with the identity.
    std::vector<cmsUInt16Number> table(1024);
    for (size_t i = 0; i < table.size(); ++i) {
        const double x = double(i) / double(table.size() - 1);
        const double s = 0.5 - 0.5 * std::cos(x * M_PI);
        // Strength 0 keeps the identity and 1 gives the full cosine S. Black, middle and white
        // stay put at any strength; at x = 0.25, s is about 0.146, so strength 0.5 gives about
        // 0.198. Values from 0 to 1 keep y within range.
        const double y = x + strength * (s - x);
        table[i] = cmsUInt16Number(std::floor(y * 65535.0 + 0.5));
    }
    cmsToneCurve* c = cmsBuildTabulatedToneCurve16(ctx_, cmsUInt32Number(table.size()), table.data());
    cmsToneCurve* curves[3] = {c, c, c};
    cmsHPROFILE h = cmsCreateLinearizationDeviceLinkTHR(ctx_, cmsSigRgbData, curves);
    cmsFreeToneCurve(c);
    if (!h) {
        error_ = file + ": cannot be built";
        return false;
    }
    return save(h, file, description, 4.3);
}

// Both directions pass Lab through unchanged. A grid of 2 has only the 8 corners of the cube,
// which is enough because interpolation between them reproduces the identity.
bool ProfileWriter::labSpace(const std::string& file, const std::string& description) {
    cmsHPROFILE h = cmsCreateProfilePlaceholder(ctx_);
    cmsPipeline* a2b = tablePipeline(ctx_, 2, identity, nullptr);
    cmsPipeline* b2a = tablePipeline(ctx_, 2, identity, nullptr);
    if (!h || !a2b || !b2a) {
        error_ = file + ": cannot be built";
        return false;
    }
    cmsSetProfileVersion(h, 2.1);
    cmsSetDeviceClass(h, cmsSigColorSpaceClass);
    cmsSetColorSpace(h, cmsSigLabData);
    cmsSetPCS(h, cmsSigLabData);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsWriteTag(h, cmsSigAToB0Tag, a2b);
    cmsWriteTag(h, cmsSigBToA0Tag, b2a);
    cmsPipelineFree(a2b);
    cmsPipelineFree(b2a);
    return save(h, file, description, 2.1);
}

bool ProfileWriter::withoutDescription(const std::string& file) {
    cmsCIExyY d65;
    cmsWhitePointFromTemp(&d65, 6504);
    const cmsCIExyYTRIPLE p = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* g = cmsBuildGamma(ctx_, 2.2);
    cmsToneCurve* curves[3] = {g, g, g};
    cmsHPROFILE h = cmsCreateRGBProfileTHR(ctx_, &d65, &p, curves);
    cmsFreeToneCurve(g);
    if (!h) return false;
    cmsSetDeviceClass(h, cmsSigDisplayClass);
    // The empty text is not used: the false flag makes save remove the description tag.
    return save(h, file, "", 2.1, false);
}
