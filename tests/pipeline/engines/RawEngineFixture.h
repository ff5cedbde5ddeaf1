/*
 * Makes a mosaic in memory, stores it as file bytes, points an engine at them and collects the
 * picture it renders. A Sensor goes through PlainFile or LosslessFile into a RawFile, whose
 * offset, size and compression flag EngineSetup::Configure passes on with the tables. Render then
 * sets the output type and runs the engine, so Configure has to come first. The engine works from
 * pointers into the EngineSetup and the MemoryImage, so both must outlive its renderings.
 */
#pragma once
// Synthetic raw files of families 1 and 3 for the raw engine: 12-bit mosaics
// written as plain big-endian 16-bit samples (12 bits at the top) or as a
// lossless-JPEG stream, and an engine whose parameters are set through the
// renderer's table the way the image sets them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "EngineTestSupport.h"
#include "LosslessJpegEncoder.h"
#include "RawEngine.h"
#include "SharpenStage.h"

namespace lumora::test {

// Samples are stored row by row without padding, so samples must hold width * height values.
// Access through at() is not range checked.
struct Sensor {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> samples; // 12-bit
    uint16_t& at(int r, int c) { return samples[size_t(r) * width + c]; }
};

// Even rows alternate green and red (red on odd columns), odd rows blue and
// green (blue on even columns).
inline Sensor FlatSensor(int w, int h, uint16_t red, uint16_t green, uint16_t blue) {
    Sensor s{w, h, std::vector<uint16_t>(size_t(w) * h)};
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) s.at(r, c) = (r % 2 == 0) ? (c % 2 ? red : green) : (c % 2 ? green : blue);
    return s;
}

// Smooth shading, edges and noise: something every stage has work on.
inline Sensor BusySensor(int w, int h, uint32_t seed, uint16_t step = 1) {
    Sensor s{w, h, std::vector<uint16_t>(size_t(w) * h)};
    // A fixed seed gives the same noise on every run, but the standard leaves the distribution's
    // method to the library, so the values can differ between standard libraries.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-60, 60);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // The shading rises by nearly 2500 across and 800 down. With noise and the 400 step
            // below, values stay between 120 and 4060, so the clamp only matters if these
            // constants change.
            int v = 300 + (c * 2500) / w + (r * 800) / h + noise(rng);
            // Squares of 16 by 16 samples alternate like a chessboard and give hard edges in both
            // directions.
            if ((c / 16 + r / 16) % 2) v += 400;
            // Red sites drop to three quarters and blue sites to half, so the three colours differ
            // and a mix-up of sites changes the picture.
            if (r % 2 == 0 && c % 2 == 1) v = v * 3 / 4;
            if (r % 2 == 1 && c % 2 == 0) v = v / 2;
            v = std::clamp(v, 0, 4095);
            // Rounds down to a multiple of step, which must be at least 1: with 16, 1000 becomes
            // 992.
            s.at(r, c) = uint16_t(v / step * step);
        }
    return s;
}

struct RawFile {
    std::vector<uint8_t> bytes;
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
    bool compressed = false;
};

inline RawFile PlainFile(const Sensor& s, uint32_t headerBytes = 128) {
    RawFile f;
    // The filler is not zero, so reading from a wrong offset gives visibly wrong samples instead
    // of black.
    f.bytes.assign(headerBytes, 0x5A);
    f.dataOffset = headerBytes;
    for (uint16_t v : s.samples) {
        // 0x0ABC becomes 0xABC0 and is written as AB, C0. A sample above 4095 would lose its top
        // bits here.
        const uint16_t stored = uint16_t(v << 4);
        f.bytes.push_back(uint8_t(stored >> 8));
        f.bytes.push_back(uint8_t(stored));
    }
    f.dataSize = uint32_t(f.bytes.size() - headerBytes);
    return f;
}

// Two interleaved components of half the width, as the cameras write the mosaic.
inline RawFile LosslessFile(const Sensor& s, uint32_t precision = 12, uint32_t headerBytes = 128,
                            uint32_t predictor = 1) {
    ljpegenc::EncodeOptions o;
    // One stream column carries two neighbouring samples, one per component, so 96 samples make 48
    // columns. The width has to be even for rows to line up.
    o.columns = uint32_t(s.width / 2);
    o.rows = uint32_t(s.height);
    o.components = 2;
    o.precision = precision;
    o.predictor = predictor;
    std::vector<uint16_t> in(s.samples.size());
    // Below 12 bits the low bits are dropped: at 10 bits 4000 is stored as 1000. Above 12 the
    // shift is 0, so a 14-bit stream still carries values up to 4095.
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint16_t(s.samples[i] >> (12 - std::min(precision, 12u)));
    std::vector<uint8_t> stream;
    // A failed encode is a fault of the fixture, not a test result, so the process stops at once.
    if (!ljpegenc::encodeLosslessJpeg(in.data(), o, stream)) std::abort();
    RawFile f;
    f.bytes.assign(headerBytes, 0x5A);
    f.dataOffset = headerBytes;
    f.bytes.insert(f.bytes.end(), stream.begin(), stream.end());
    f.dataSize = uint32_t(stream.size());
    f.compressed = true;
    return f;
}

struct EngineOptions {
    bool colour = true;
    uint16_t balance[3] = {1000, 1000, 1000};
    bool offsets = false; // row and column offsets, raised precision
    bool gainMap = false;
    bool sharpen = false;
    bool mosaicFilter = false;
    uint16_t demosaicThreshold = 0;
    // Also chooses the matrix: false brings in the saturating one as well as the two curves.
    bool identityCurves = true; // else a tone curve and a gamma output curve
    float linearGain = 1.0f;
    int32_t precisionFactor = 8;
};

// Owns the tables an image would own and sets every parameter the engine reads.
struct EngineSetup {
    // Members, not locals of Configure, because the engine is given their data pointers and reads
    // them after Configure has returned.
    std::vector<uint16_t> unpack, tone, outputCurve, gainMap, cfa;
    uint8_t sharpenKernel[56] = {};

    void Configure(RawEngine& e, MemoryImage& image, const RawFile& file, int width, int height,
                   const EngineOptions& o) {
        // The image takes the bytes here, so callers may pass a temporary RawFile.
        image.file = file.bytes;
        SetParameter(e, RP_IS_COLOR, int32_t(o.colour));
        // Converted to the base class first, so that the parameter is set with a RendererImage
        // pointer.
        RendererImage* img = &image;
        SetParameter(e, RP_IMAGE, img);
        SetParameter(e, RP_RAW_WIDTH, int32_t(width));
        SetParameter(e, RP_RAW_HEIGHT, int32_t(height));
        SetParameter(e, RP_DATA_OFFSET, int32_t(file.dataOffset));
        SetParameter(e, RP_DATA_SIZE, int32_t(file.dataSize));
        SetParameter(e, RP_DATA_COMPRESSED, int32_t(file.compressed));
        SetParameter(e, RP_CACHE_SAMPLE_BYTES, int32_t(2));
        SetParameter(e, RP_DATA_FORMAT, int32_t(1));

        unpack.resize(4096);
        for (int i = 0; i < 4096; ++i) unpack[i] = uint16_t(i);
        SetParameter(e, RP_UNPACK_TABLE, unpack.data());
        SetParameter(e, RP_UNPACK_TABLE_SIZE, int32_t(unpack.size()));
        // The last entry of the identity table, 4095, is the largest value unpacking can give.
        SetParameter(e, RP_LINEAR_MAX, unpack.back());

        tone.resize(4096);
        outputCurve.resize(4096);
        for (int i = 0; i < 4096; ++i) {
            // The square root curve lifts the dark end: entry 1024 becomes 2048, while 0 and 4095
            // stay put.
            tone[i] = o.identityCurves ? uint16_t(i) : uint16_t(std::lround(4095.0 * std::sqrt(i / 4095.0)));
            // The identity is spread to 16 bits by 16, so it ends at 65520; the gamma curve
            // reaches 65535.
            outputCurve[i] =
                o.identityCurves ? uint16_t(i * 16) : uint16_t(std::lround(65535.0 * std::pow(i / 4095.0, 1 / 1.8)));
        }
        SetParameter(e, RP_TONE_CURVE, tone.data());
        SetParameter(e, RP_TONE_CURVE_SIZE, int32_t(tone.size()));
        SetParameter(e, RP_OUTPUT_CURVE, outputCurve.data());
        SetParameter(e, RP_OUTPUT_CURVE_SIZE, int32_t(outputCurve.size()));

        RationalValue identity[9] = {};
        for (int i = 0; i < 9; ++i) identity[i] = {i % 4 == 0 ? 4096 : 0, 4096};
        // Each row sums to 4096, so equal red, green and blue come through unchanged while
        // differences between them grow.
        RationalValue saturate[9] = {{5120, 4096}, {-512, 4096}, {-512, 4096}, {-512, 4096}, {5120, 4096},
                                     {-512, 4096}, {-512, 4096}, {-512, 4096}, {5120, 4096}};
        std::memcpy(e.Parameter(RP_COLOR_MATRIX), identity, sizeof identity);
        std::memcpy(e.Parameter(RP_COLOR_MATRICES), o.identityCurves ? identity : saturate, sizeof identity);

        SetParameter(e, RP_WHITE_BALANCE, o.balance);
        // The window is the whole sensor. Its fields are 16-bit, so neither side may exceed 32767.
        const SdkRect window{0, 0, int16_t(width), int16_t(height)};
        SetParameter(e, RP_OUTPUT_WINDOW, window);
        SetParameter(e, RP_LINEAR_GAIN, o.linearGain);
        SetParameter(e, RP_PRECISION_FACTOR, o.precisionFactor);
        SetParameter(e, RP_DEMOSAIC_THRESHOLD, o.demosaicThreshold);

        if (o.offsets) {
            // Renderer-owned blocks: the renderer frees them.
            auto* rows = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * height));
            auto* cols = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * width));
            // Row offsets run from -80 to -32 and repeat every 7 rows; column offsets run from -8
            // to 8 and repeat every 5. The periods differ from each other and from the mosaic's 2,
            // so an offset applied to the wrong row or column shows.
            for (int r = 0; r < height; ++r) rows[r] = int16_t(-80 + (r % 7) * 8);
            for (int c = 0; c < width; ++c) cols[c] = int16_t((c % 5) * 4 - 8);
            SetParameter(e, RP_ROW_OFFSETS, rows);
            SetParameter(e, RP_COLUMN_OFFSETS, cols);
            // Counts rows only. A test can lower it afterwards to leave the bottom rows uncovered
            // and make rendering fail there.
            SetParameter(e, RP_OFFSET_TABLE_SIZE, int32_t(height));
        }
        if (o.gainMap) {
            const int tw = 16, th = 16;
            // Rounded up so that partial tiles at the right and bottom count: 96 by 300 gives 6 *
            // 19 = 114 tiles.
            const int tiles = ((width + tw - 1) / tw) * ((height + th - 1) / th);
            gainMap.resize(size_t(tiles) * 4);
            // Four entries per tile, between 120 and 143. Steps of 7 modulo 24 make neighbours
            // differ: 120, 127, 134, 141, 124.
            for (size_t i = 0; i < gainMap.size(); ++i) gainMap[i] = uint16_t(120 + (i * 7) % 24);
            SetParameter(e, RP_GAIN_TILE_WIDTH, int32_t(tw));
            SetParameter(e, RP_GAIN_TILE_HEIGHT, int32_t(th));
            // The size parameter is the number of tiles, not the four times larger number of
            // entries.
            SetParameter(e, RP_GAIN_MAP_SIZE, int32_t(tiles));
            SetParameter(e, RP_GAIN_MAP, gainMap.data());
        }
        if (o.sharpen) {
            int16_t block[28];
            int32_t values[5];
            SharpenStage::GetPresetParameters(block, &values[0], &values[1], &values[2], &values[3], &values[4], 11);
            // The 28 values are copied into the engine's own parameter storage, so block may be a
            // local.
            std::memcpy(e.Parameter(RP_SHARPEN_KERNEL), block, sizeof block);
            SetParameter(e, RP_SHARPEN_ON, int32_t(block[1]));
            // Relies on the five parameter ids being consecutive from RP_SHARPEN_1.
            for (int i = 0; i < 5; ++i) SetParameter(e, RP_SHARPEN_1 + i, values[i]);
            SetParameter(e, RP_SHARPEN_ALLOWED, int32_t(1));
        }
        if (o.mosaicFilter) {
            // One table serves all three parameters, and each of its entries is 40, so the lookup
            // gives the same value whatever the index.
            cfa.assign(4096, 40);
            SetParameter(e, RP_CFA_TABLE_SIZE, uint16_t(4096));
            uint16_t* t = cfa.data();
            SetParameter(e, RP_CFA_TABLE_1, t);
            SetParameter(e, RP_CFA_TABLE_2, t);
            SetParameter(e, RP_CFA_TABLE_3, t);
        }
    }
};

// With strips, bytes is what the callback received, in order; without them it is the whole buffer
// and strips stays 0. Both are filled in even when status is an error.
struct Rendered {
    VqStatus status = VQ_OK;
    std::vector<uint8_t> bytes;
    int strips = 0;
};

// Renders the whole window; with stripBytes set the buffer holds that many bytes
// and a strip callback gathers the strips into one picture.
inline Rendered Render(RawEngine& e, uint32_t type, uint32_t outputBytes, uint32_t stripBytes = 0,
                       const ProgressRecord* progress = nullptr) {
    SetParameter(e, RP_OUTPUT_TYPE, int32_t(type));
    struct Gather {
        std::vector<uint8_t> all;
        std::vector<uint8_t> strip;
        size_t used = 0;
        int strips = 0;
    } g;
    Rendered out;
    // Zeroed, so rendering into one whole buffer runs with no strip callback.
    ImageBufferRecord rec{};
    if (stripBytes == 0) {
        // The fill makes bytes the engine never wrote recognisable.
        g.all.assign(outputBytes, 0xAB);
        rec.buffer = g.all.data();
        rec.bufferBytes = outputBytes;
    } else {
        g.strip.assign(stripBytes, 0xAB);
        rec.buffer = g.strip.data();
        rec.bufferBytes = stripBytes;
        rec.userValue = 0;
        // The callback is a plain function pointer and cannot capture g, so it finds it through
        // this static. Being per thread, it keeps renderings on different threads apart, but the
        // callback has to run on the thread that called Render.
        static thread_local Gather* current = nullptr;
        current = &g;
        rec.stripCallback = [](void* buffer, uint32_t count, int32_t) -> void* {
            const uint8_t* b = static_cast<const uint8_t*>(buffer);
            // Copied out at once, because the next strip overwrites the same buffer.
            current->all.insert(current->all.end(), b, b + count);
            ++current->strips;
            // The returned pointer is where the next strip goes, here the same buffer again.
            return buffer;
        };
    }
    out.status = e.RenderImage(&rec, progress);
    out.bytes = std::move(g.all);
    out.strips = g.strips;
    return out;
}

} // namespace lumora::test
