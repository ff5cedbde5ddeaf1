/*
 * Builds in memory a little-endian raw file of the oldest models and returns its bytes. Make
 * gathers tags and strips in a ZyrWriter, one directory after another, and Build then turns them
 * into the file. The settings block comes in ready made through the options: StoredBlock lays one
 * out and finishes with SetChecksum, which has to run after the last change to the other bytes.
 * For a block reached through tag 1021 the finished bytes are edited once more, because the
 * block's offset is known only after the layout is fixed.
 */
#include "ZyrOldestSample.h"

#include <algorithm>

using lumora::ByteOrder;

std::vector<uint16_t> ZyrOldestSample::Table() {
    std::vector<uint16_t> t(256);
    // Integer division rounds down: entry 128 is 128 * 4095 / 255 = 2055, and entry 255 is exactly
    // 4095.
    for (uint32_t i = 0; i < 256; ++i) t[i] = uint16_t(i * 4095 / 255);
    return t;
}

void ZyrOldestSample::SetChecksum(std::vector<uint8_t>& block) {
    // Pads or cuts the caller's block to 22 bytes, so the loop and the write to byte 0 stay in
    // range.
    block.resize(kStoredBlockBytes, 0);
    uint32_t sum = 0;
    for (uint32_t i = 1; i < kStoredBlockBytes; ++i) sum += block[i];
    // Only the low byte of the sum is kept: 21 bytes of 255 add up to 5355 (0x14EB) and store
    // 0xEB. Byte 0 is not part of the sum, so a second call gives the same result.
    block[0] = uint8_t(sum);
}

std::vector<uint8_t> ZyrOldestSample::StoredBlock(uint8_t outputType, uint8_t balanceType, const uint16_t (&triple)[3],
                                                  uint16_t rotation, const uint16_t (&window)[4], uint8_t look) {
    std::vector<uint8_t> b(kStoredBlockBytes, 0);
    auto put16 = [&](size_t at, uint16_t v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    };
    // Two 4-bit values share a byte, the output type on top: 2 and 3 give 0x23. Higher bits of
    // either are dropped.
    b[1] = uint8_t((outputType << 4) | (balanceType & 0x0F));
    for (int i = 0; i < 3; ++i) put16(2 + 2 * size_t(i), triple[i]);
    put16(8, rotation);
    // The window fills bytes 10 to 17, right after the rotation at 8 and 9; bytes 19 to 21 stay
    // zero.
    for (int i = 0; i < 4; ++i) put16(10 + 2 * size_t(i), window[i]);
    b[18] = look;
    SetChecksum(b);
    return b;
}

std::vector<uint8_t> ZyrOldestSample::Make(const ZyrOldestOptions& o) {
    ZyrWriter w(ByteOrder::Little);
    w.SetFirstIfdOffset(kFirstIfdOffset);
    const ZyrWriter::IfdId main = w.AddIfd();
    const ZyrWriter::IfdId first = w.AddIfd();
    // The -1 stands for no directory; a monochrome file must not use this id, which is why the
    // sensor's directory is chosen through o.colour below.
    const ZyrWriter::IfdId second = o.colour ? w.AddIfd() : -1;
    // The thumbnail is an eighth of the sensor each way, rounded down: 1280 x 1024 gives 160 x
    // 128.
    const uint32_t tw = o.sensorWidth / 8, th = o.sensorHeight / 8;
    const std::vector<uint8_t> plane(size_t(tw) * th, o.thumbnailCode);

    w.Ascii(main, 270, o.description);
    w.Ascii(main, 271, "Zyrex");
    w.Ascii(main, 272, o.model);
    w.Longs(main, 256, {o.sensorWidth});
    w.Longs(main, 257, {o.sensorHeight});
    w.Shorts(main, 277, {1});
    w.Shorts(main, 291, o.table.empty() ? Table() : o.table);
    w.Ascii(main, 305, "zyrwrite 1.0");
    w.Ascii(main, 306, "1998:05:17 10:30:00");
    w.Ascii(main, 33405, o.model + " old");
    if (o.classicHead) {
        w.SetFirstIfdRoom(256);
        w.Rationals(main, 282, {{72, 1}});
        w.Rationals(main, 283, {{72, 1}});
        w.Shorts(main, 296, {2});
    }
    // One SHORT fits in the four value bytes of an entry, so fillers lengthen the directory
    // without adding values elsewhere. The tag is cut to 16 bits, so counts from 25536 up would
    // run into tag 65535 and then wrap.
    for (uint32_t i = 0; i < o.fillerEntries; ++i) w.Shorts(main, uint16_t(40000 + i), {uint16_t(i)});
    if (o.colour)
        w.SubIfds(main, {first, second});
    else
        w.SubIfds(main, {first});

    std::vector<uint8_t> block = o.storedBlock;
    block.resize(kStoredBlockBytes, 0);
    std::vector<uint8_t> records(kRecordsBytes, 0);
    auto put16 = [](std::vector<uint8_t>& v, size_t at, uint16_t x) {
        v[at] = uint8_t(x);
        v[at + 1] = uint8_t(x >> 8);
    };
    if (o.records) {
        // Two shading records of unit gain, then the unpack offset.
        for (int r = 0; r < 2; ++r) {
            const size_t at = size_t(r) * 16;
            // The two 16-byte records have codes 3 and 4 and hold their gain, low byte first, in
            // their last four bytes.
            records[at] = uint8_t(3 + r);
            const uint32_t unit = 0x100000;
            for (int k = 0; k < 4; ++k) records[at + 12 + size_t(k)] = uint8_t(unit >> (8 * k));
        }
        // The third record takes bytes 32 to 34 and so ends before byte 40, where the settings
        // block may be copied over bytes 40 to 61.
        records[32] = 5;
        put16(records, 33, o.unpackOffset);
    }
    if (o.block == ZyrOldestOptions::Block::InSettingsRecords) {
        // The block shares the last bytes of the records' value.
        std::copy(block.begin(), block.end(), records.begin() + kBlockInRecords);
    }
    // A file points at its block one way only: tag 65535 would stand for the
    // block as well.
    if (o.block == ZyrOldestOptions::Block::InSettingsRecords ||
        (o.block == ZyrOldestOptions::Block::None && o.records))
        w.Bytes(main, 65535, 7, records);
    // At 22 bytes the block is too long for an entry's four value bytes, so the entry holds an
    // offset, which the rewrite at the end relies on.
    if (o.block == ZyrOldestOptions::Block::Tag1021) {
        // The block in a field of its own, pointed at by tag 1021.
        w.Bytes(main, 1022, 7, block); // carrier: its offset is resolved below
    }
    if (o.iptc) {
        // An IPTC dataset: marker 0x1C, record 2, dataset 120, then the length 7 with its high
        // byte first, and the text.
        std::vector<uint8_t> iptc = {0x1C, 2, 120, 0, 7, 'c', 'a', 'p', 't', 'i', 'o', 'n'};
        iptc.resize(64, 0);
        w.Bytes(main, 33723, 7, iptc);
    }

    // Every directory carries the plain image tags readers expect.
    auto common = [&](ZyrWriter::IfdId ifd, uint32_t rows, uint16_t samples) {
        w.Longs(ifd, 254, {0});
        w.Shorts(ifd, 258, std::vector<uint16_t>(samples, 8));
        w.Shorts(ifd, 259, {1});
        // Three samples mean RGB (2) and, in tag 284, separate planes (2); one sample means grey
        // with black at zero.
        w.Shorts(ifd, 262, {uint16_t(samples == 3 ? 2 : 1)});
        w.Longs(ifd, 278, {rows});
        w.Shorts(ifd, 284, {uint16_t(samples == 3 ? 2 : 1)});
    };
    if (o.colour) {
        common(first, th, 3);
        w.Longs(first, 256, {tw});
        w.Longs(first, 257, {th});
        w.Shorts(first, 277, {3});
        // With separate planes each colour needs a strip of its own, so the same plane is added
        // three times.
        for (int i = 0; i < 3; ++i) w.Strip(first, plane, ZyrWriter::Placement::Header);
    } else {
        w.Strip(main, plane, ZyrWriter::Placement::Header);
    }
    const ZyrWriter::IfdId sensor = o.colour ? second : first;
    common(sensor, o.sensorHeight, 1);
    w.Longs(sensor, 256, {o.sensorWidth});
    w.Longs(sensor, 257, {o.sensorHeight});
    w.Shorts(sensor, 277, {1});
    if (o.resolution) {
        w.Rationals(sensor, 282, {{300, 1}});
        w.Rationals(sensor, 283, {{300, 1}});
        w.Shorts(sensor, 296, {2});
    }
    w.Strip(sensor, std::vector<uint8_t>(size_t(o.sensorWidth) * o.sensorHeight, o.sensorCode),
            ZyrWriter::Placement::Sensor);

    if (o.block != ZyrOldestOptions::Block::Tag1021) return w.Build();
    // Tag 1021 holds the offset of the carrier field's bytes.
    ZyrWriter::Layout layout;
    std::vector<uint8_t> file = w.Build(&layout);
    const uint32_t ifd0 = layout.ifdOffsets[size_t(main)];
    const uint16_t n = uint16_t(file[ifd0] | (file[ifd0 + 1] << 8));
    for (uint32_t e = 0; e < n; ++e) {
        // Entries follow the two count bytes and take 12 bytes each, so entry 3 starts 38 bytes
        // into the directory.
        const size_t at = ifd0 + 2 + 12 * size_t(e);
        if ((file[at] | (file[at + 1] << 8)) != 1022) continue;
        // Rewritten in place as tag 1021, type LONG, count 1, value the offset.
        const uint32_t offset =
            uint32_t(file[at + 8] | (file[at + 9] << 8) | (file[at + 10] << 16) | (uint32_t(file[at + 11]) << 24));
        // No entry 1021 is written above, and the two numbers are neighbours, so the change leaves
        // the entry in its right place in ascending tag order.
        file[at] = uint8_t(1021 & 0xFF);
        file[at + 1] = uint8_t(1021 >> 8);
        file[at + 2] = 4;
        file[at + 3] = 0;
        file[at + 4] = 1;
        file[at + 5] = file[at + 6] = file[at + 7] = 0;
        file[at + 8] = uint8_t(offset);
        file[at + 9] = uint8_t(offset >> 8);
        file[at + 10] = uint8_t(offset >> 16);
        file[at + 11] = uint8_t(offset >> 24);
    }
    return file;
}
