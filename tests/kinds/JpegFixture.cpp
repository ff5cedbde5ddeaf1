/*
 * Builds JPEG streams with libjpeg and then edits their bytes directly, so a test can get a stream
 * whose header, segments and scan data disagree in a chosen way. Pictures go through the encoder
 * into byte vectors, which the splicing functions copy and change without decoding. No state is
 * kept between calls, so edits can be chained in any order that leaves the stream layout each one
 * expects. The rest moves pictures and bytes to and from disk and runs shell commands.
 */
#include "JpegFixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>

Picture JpegFixture::Pattern(int width, int height, int channels, uint32_t seed) {
    Picture p;
    p.width = width, p.height = height, p.channels = channels;
    p.pixels.resize(size_t(width) * size_t(height) * size_t(channels));
    // Unsigned arithmetic wraps, so a seed gives the same pixels on every run.
    uint32_t state = seed * 2654435761u + 1;
    size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < channels; ++k) {
                state = state * 1664525u + 1013904223u;
                // The ramps differ by channel and wrap at 256: in a 48 x 32 picture, channel 0 at
                // x 47, y 31 gives (489 + 718) / 2 = 603, stored as 91 plus a noise of 0 to 15
                // from the state's top four bits.
                const int smooth = (x * (k + 2) * 255 / (width + 1) + y * (3 - k % 3) * 255 / (height + 1)) / 2;
                p.pixels[i++] = uint8_t((smooth + int(state >> 28)) & 0xFF);
            }
    return p;
}

std::vector<uint8_t> JpegFixture::Encode(const Picture& picture, int quality, bool progressive, int restartRows) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // A null buffer and zero size make libjpeg allocate the output itself, which is why it is
    // released with free below.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(picture.width);
    c.image_height = JDIMENSION(picture.height);
    c.input_components = picture.channels;
    c.in_color_space = picture.channels == 1 ? JCS_GRAYSCALE : picture.channels == 4 ? JCS_CMYK : JCS_RGB;
    // The defaults depend on the input colour space and overwrite other settings, so quality,
    // progression and restarts must follow.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    c.restart_in_rows = restartRows;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(picture.Row(int(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // Pointer and size are final only once compression has finished, as the buffer may be replaced
    // while it grows.
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

void JpegFixture::WritePNM(const std::string& path, const Picture& picture) {
    std::ofstream f(path, std::ios::binary);
    f << (picture.channels == 1 ? "P5" : "P6") << "\n" << picture.width << " " << picture.height << "\n255\n";
    f.write(reinterpret_cast<const char*>(picture.pixels.data()), std::streamsize(picture.pixels.size()));
}

Picture JpegFixture::ReadPNM(const std::string& path) {
    Picture p;
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    if (!(f >> magic >> p.width >> p.height >> maxValue) || maxValue != 255) return Picture{};
    // Exactly one whitespace byte ends the header; skipping more could swallow pixels that look
    // like whitespace.
    f.get();
    p.channels = magic == "P5" ? 1 : 3;
    p.pixels.resize(size_t(p.width) * size_t(p.height) * size_t(p.channels));
    f.read(reinterpret_cast<char*>(p.pixels.data()), std::streamsize(p.pixels.size()));
    // A file with fewer pixel bytes than its header promises fails the read and gives the empty
    // picture.
    if (!f) return Picture{};
    return p;
}

std::vector<uint8_t> JpegFixture::ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void JpegFixture::WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool JpegFixture::Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool JpegFixture::HaveTool(const std::string& name) { return Run("command -v " + name); }

std::vector<uint8_t> JpegFixture::Segment(uint8_t marker, const std::vector<uint8_t>& body) {
    // The length counts its own two bytes but not the marker: a body of 60000 gives 60002, written
    // EA 62, and a body may hold at most 65533 bytes.
    const size_t length = body.size() + 2;
    if (length > 0xFFFF) throw std::length_error("segment too long");
    std::vector<uint8_t> s{0xFF, marker, uint8_t(length >> 8), uint8_t(length)};
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

std::vector<uint8_t> JpegFixture::InsertAfterSoi(const std::vector<uint8_t>& jpeg,
                                                 const std::vector<uint8_t>& segment) {
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

std::vector<uint8_t> JpegFixture::ClaimFrame(const std::vector<uint8_t>& jpeg, int width, int height) {
    std::vector<uint8_t> out = jpeg;
    // The frame headers of the Huffman processes: SOF0 to SOF3.
    for (size_t i = 2; i + 8 < out.size();) {
        if (out[i] != 0xFF) throw std::runtime_error("no frame header");
        const uint8_t marker = out[i + 1];
        const size_t length = size_t(out[i + 2]) << 8 | out[i + 3];
        if (marker >= 0xC0 && marker <= 0xC3) {
            // Height comes before width, after the length and the precision byte; 16384 is written
            // 40 00. Only the low 16 bits of each are kept, and the coded data stay as they were.
            out[i + 5] = uint8_t(height >> 8), out[i + 6] = uint8_t(height & 0xFF);
            out[i + 7] = uint8_t(width >> 8), out[i + 8] = uint8_t(width & 0xFF);
            return out;
        }
        // The two marker bytes are outside the segment's length.
        i += 2 + length;
    }
    throw std::runtime_error("no frame header");
}

std::vector<uint8_t> JpegFixture::FillLastScan(const std::vector<uint8_t>& jpeg, uint64_t filler, uint8_t value) {
    // The EOI must be the very last two bytes, so a stream padded after it is refused.
    if (jpeg.size() < 4 || jpeg[jpeg.size() - 2] != 0xFF || jpeg.back() != 0xD9)
        throw std::runtime_error("the stream does not end with its EOI");
    std::vector<uint8_t> out(jpeg.begin(), jpeg.end() - 2);
    out.insert(out.end(), size_t(filler), value);
    out.push_back(0xFF), out.push_back(0xD9);
    return out;
}

uint64_t JpegFixture::FrameBlocks(const std::vector<uint8_t>& jpeg) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    uint64_t blocks = 0;
    // Reading the header already sets the block counts, so nothing is decoded. A 48 x 32 colour
    // picture with libjpeg's default halved chroma has 6 x 4 + 2 x (3 x 2) = 36 blocks.
    for (int c = 0; c < d.num_components; ++c)
        blocks += uint64_t(d.comp_info[c].width_in_blocks) * d.comp_info[c].height_in_blocks;
    jpeg_destroy_decompress(&d);
    return blocks;
}
