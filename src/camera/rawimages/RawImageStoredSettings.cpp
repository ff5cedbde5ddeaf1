// The stored settings record: applied when a file opens, written back on save.
#include "RawImage.h"

#include <cstring>

#include "RawEngine.h"
#include "RawTag.h"
#include "SdkRenderer.h"
#include "StoredSettingsRecord.h"

namespace lumora::vq {

// Decodes the process block in storedSettings_, spreads it over the image's fields and the
// engine's parameters, and gives the white balance back through state. Once the block is decoded,
// valid can only fall from true to false, and a bad value does not stop the work: a record with an
// unknown version has already set the output type and still sets rotation, window and exposure. A
// refusal sends state to ResetDefaults instead. The return is 0 either way, so
// VQ_IMAGE_SETTINGS_VALID carries the outcome.
VqStatus RawImage::ApplyStoredSettings(bool present, VqWhiteBalanceMode* state) {
    using Record = StoredSettingsRecord;
    Record::ProcessBlock block;
    bool valid = present;
    if (present) {
        valid = Record::DecodeProcessBlock(storedSettings_, &block);
        // Must run before the triple test further down, because it may load settingsTriple_.
        ReadSettingsBlock(storedSettings_ + Record::kProcessBytes);
    }
    VqWhiteBalanceMode decoded{};
    if (valid) {
        uint32_t type = block.outputType;
        // The stored type is tested before it is mapped; the mapped value is used only if the test
        // passed.
        if (type > VQ_TYPE_MONO16) valid = false;
        type = MapTypeForMonochrome(type);
        if (valid) {
            info_.outputType = type;
            SetParameter<int32_t>(RP_OUTPUT_TYPE, int32_t(type));
            uint32_t space = info_.colourSpace;
            SdkImageBase::OnImageTypeChanged(type, &space, &info_.geometry.channels);
            UpdateColorMatrices(info_.isColour, type);
            int32_t bytes = 0, channels = 0;
            // Without a renderer, or when it knows no format for the type, the geometry keeps what
            // it had after OnImageTypeChanged.
            if (renderer_ && renderer_->GetOutputFormat(type, &bytes, &channels) == 0) {
                info_.geometry.channels = channels;
                info_.geometry.bytesPerSample = bytes;
            }
        }
        const uint8_t version = block.version;
        if (version == 1)
            valid = DecodeStoredBalanceV1(block, &decoded) && valid;
        else if (version == 2 || version == 3)
            valid = DecodeStoredBalance(block, &decoded) && valid;
        else
            valid = false;

        // Past a full turn, or no quarter turn (the renderer turns only by
        // those), the stored rotation is none.
        uint32_t rotation = block.rotation;
        // 90, 180 and 270 pass; 360 and 45 both become 0.
        if (rotation >= 360 || rotation % 90 != 0) rotation = 0;
        SetParameter<float>(RP_ROTATION, float(rotation));
        ApplyStoredWindow(block);
        // A look above 10 leaves lookIndex_ as it was and does not make the record invalid. A
        // chroma level above 100 is treated the same way.
        if (block.look <= 10) lookIndex_ = block.look;
        if (sharpeningAvailable_) {
            sharpenMode_ = block.sharpenMode;
            sharpenLevel_ = block.sharpenLevel;
        }
        // The exposure is stored in ten-thousandths: 5000 is 0.5 and -15000 is -1.5.
        // SaveProcessParameters does the reverse.
        double exposure = block.exposure * 0.0001;
        ClampExposure(&exposure);
        exposure_ = exposure;
        if (block.chroma <= 100) chromaLevel_ = block.chroma;
        // A first word of 0xFFFFFFFF is replaced by the triple for the sharpening level in force,
        // so a level of 30 takes rangeTriples_[1]. storedTriple_ is not changed here, so a later
        // save compares the filled-in triple with the one that was read.
        if (valid && settingsTriple_[0] == 0xFFFFFFFFu) {
            const uint32_t* triple = RangeTriple(sharpeningAvailable_ ? block.sharpenLevel : sharpenLevel_);
            std::memcpy(settingsTriple_, triple, sizeof settingsTriple_);
        }
    }
    if (valid) {
        DeriveCustomFlag(&decoded, block.version);
        *state = decoded;
    } else {
        ResetDefaults(state);
    }
    if (valid)
        info_.flags |= VQ_IMAGE_SETTINGS_VALID;
    else
        info_.flags &= ~uint32_t(VQ_IMAGE_SETTINGS_VALID);
    return 0;
}

// Maps a version-1 balance code to mode, kind and preset. Codes 0 and 8 pass the first test but
// are refused by the default case. By then state has been reset and its mode set, so the caller
// must not use it after false.
bool RawImage::DecodeStoredBalanceV1(const StoredSettingsRecord::ProcessBlock& block, VqWhiteBalanceMode* state) {
    const uint8_t code = block.balanceCode;
    const uint16_t r = block.red, g = block.green, b = block.blue;
    if (code > 8) return false;
    *state = {};
    state->mode = 1;
    switch (code) {
    case 5: {
        // A custom triple names the preset it looks like.
        const uint16_t triple[3] = {r, g, b};
        int32_t cls = 0;
        // Only the renderer can classify a custom triple, so without one the record is refused.
        // The accepted classes 0 to 3 are the same presets that codes 1 to 4 name.
        if (!renderer_ || renderer_->IsGreyPatch(triple, &cls, greyTestValue_, greyTestRatio_) != 0) return false;
        if (cls < 0 || cls > 3) return false;
        state->preset = cls;
        state->r = r;
        state->g = g;
        state->b = b;
        state->kind = 0;
        return true;
    }
    case 1:
    case 2:
    case 3:
    case 4:
        state->kind = 0;
        // Code 1 becomes preset 0 and code 4 becomes preset 3. The block's triple is not copied,
        // so r, g and b stay as the reset left them.
        state->preset = code - 1;
        return true;
    case 6:
        state->kind = 1;
        state->r = state->g = state->b = 1;
        state->preset = 4;
        return true;
    case 7:
        state->kind = 0;
        state->preset = 4;
        return true;
    default: return false;
    }
}

// In versions 2 and 3 the code is the preset itself: 4 gives preset 4, where version 1 would give
// 3. The triple is copied even when the balance is off.
bool RawImage::DecodeStoredBalance(const StoredSettingsRecord::ProcessBlock& block, VqWhiteBalanceMode* state) {
    const uint8_t code = block.balanceCode;
    // Code 9 is what a save writes for a balance that is off (every grey file):
    // it is a valid record, not a damaged one.
    if (code > 9) return false;
    *state = {};
    if (code == 9) {
        state->mode = 0;
    } else {
        state->mode = 1;
        state->preset = code;
    }
    state->r = block.red;
    state->g = block.green;
    state->b = block.blue;
    return true;
}

// Checks the stored window against this file's own margins and usable size, and falls back to the
// full usable area. outputWindow_ is set either way.
void RawImage::ApplyStoredWindow(const StoredSettingsRecord::ProcessBlock& block) {
    int32_t x = block.windowX, y = block.windowY, w = block.windowWidth, h = block.windowHeight;
    const int32_t storedWidth = block.usableWidth, storedHeight = block.usableHeight, storedTop = block.topMargin,
                  storedLeft = block.leftMargin;
    const bool adjusted = AdjustStoredWindow(&x, &y, &w, &h, storedWidth, storedHeight, storedTop, storedLeft);
    const int32_t U = int32_t(rawWidth_) - rightMargin_ - leftMargin_;
    const int32_t V = int32_t(rawHeight_) - bottomMargin_ - topMargin_;
    // A window that misses one bound is dropped whole, not trimmed: a width of 7 gives the full
    // area.
    const bool keep =
        adjusted && x >= leftMargin_ && x <= U && y >= topMargin_ && y <= V && w >= 8 && w <= U && h >= 8 && h <= V;
    outputWindow_ = keep ? SdkRect{int16_t(x), int16_t(y), int16_t(w), int16_t(h)}
                         : SdkRect{int16_t(leftMargin_), int16_t(topMargin_), int16_t(U), int16_t(V)};
}

// Accepts the window as stored, which leaves the decision to the bounds in ApplyStoredWindow.
bool RawImage::AdjustStoredWindow(int32_t*, int32_t*, int32_t*, int32_t*, int32_t, int32_t, int32_t, int32_t) {
    return true;
}

void RawImage::RestoreFilters() {
    // Only a stored record carries the photographer's choice; a value the
    // file cannot honour leaves the filter off.
    if (storedSettingsOffset_ == 0) return;
    // The values are copied first, so nothing SetSharpening does to the members can alter the
    // chroma level passed on after it.
    const int32_t mode = sharpenMode_, level = sharpenLevel_, chroma = chromaLevel_;
    SetSharpening(mode, level);
    SetChromaFilter(chroma, chromaWord_);
}

// The limits are inclusive: 15 takes the first triple, 16 and 49 the second, 82 the third, 83 the
// last. The pointer leads into this object's own table.
const uint32_t* RawImage::RangeTriple(int32_t level) const {
    if (level <= 15) return rangeTriples_[0];
    if (level <= 49) return rangeTriples_[1];
    if (level <= 82) return rangeTriples_[2];
    return rangeTriples_[3];
}

VqStatus RawImage::MakeSettingsBlock(uint8_t* out) const {
    return StoredSettingsRecord::MakeSettingsBlock(settingsWord_, settingsTriple_, out);
}

// Loads the live values together with the stored copies that SaveProcessParameters compares them
// with. A block without a triple leaves both triples as they were.
VqStatus RawImage::ReadSettingsBlock(const uint8_t* in) {
    bool hasTriple = false;
    uint32_t triple[3] = {};
    const VqStatus status = StoredSettingsRecord::ReadSettingsBlock(in, &settingsWord_, triple, &hasTriple);
    storedSettingsWord_ = settingsWord_;
    if (hasTriple) {
        std::memcpy(settingsTriple_, triple, sizeof triple);
        std::memcpy(storedTriple_, triple, sizeof triple);
    }
    return status;
}

// Builds a record from the live state and writes it only if it differs from the stored copy.
VqStatus RawImage::SaveProcessParameters() {
    using Record = StoredSettingsRecord;
    Record::ProcessBlock b;
    b.version = Record::kVersion;
    b.outputType = uint8_t(info_.isColour ? info_.outputType : MapTypeForMonochrome(info_.outputType));
    VqWhiteBalanceMode balance{};
    GetBalanceMode(&balance, false);
    PrepareBalanceForStore(&balance);
    // The preset goes in unshifted, the form DecodeStoredBalance reads.
    b.balanceCode = uint8_t(balance.preset);
    b.red = balance.r;
    b.green = balance.g;
    b.blue = balance.b;
    b.rotation = uint16_t(int32_t(Rotation()));
    b.windowX = uint16_t(outputWindow_.x);
    b.windowY = uint16_t(outputWindow_.y);
    b.windowWidth = uint16_t(outputWindow_.width);
    b.windowHeight = uint16_t(outputWindow_.height);
    b.usableWidth = uint16_t(int32_t(rawWidth_) - rightMargin_ - leftMargin_);
    b.usableHeight = uint16_t(int32_t(rawHeight_) - bottomMargin_ - topMargin_);
    b.topMargin = uint8_t(topMargin_);
    b.leftMargin = uint8_t(leftMargin_);
    b.look = uint8_t(lookIndex_);
    b.sharpenMode = sharpenMode_;
    b.sharpenLevel = sharpenLevel_;
    double exposure = exposure_;
    // An exposure of 0.5 is stored as 5000. If ClampExposure returns false, 0 is stored.
    b.exposure = ClampExposure(&exposure) ? int16_t(exposure_ * 10000.0) : 0;
    b.chroma = chromaLevel_;
    uint8_t record[Record::kRecordBytes];
    Record::EncodeProcessBlock(b, record);

    // Only the process bytes are compared, since the rest of record is not filled yet; the triple
    // and the word are compared as members.
    const bool unchanged = std::memcmp(record, storedSettings_, Record::kProcessBytes) == 0 &&
                           std::memcmp(settingsTriple_, storedTriple_, sizeof storedTriple_) == 0 &&
                           settingsWord_ == storedSettingsWord_;
    // The print resolution is saved with the settings, changed or not.
    if (unchanged) return SaveResolution();
    // Tested after the comparison, so a file without a record can still save its resolution while
    // its settings are unchanged.
    if (storedSettingsOffset_ == 0) return VQ_ERR_NO_SETTINGS_RECORD;
    if (VqStatus status = MakeSettingsBlock(record + Record::kProcessBytes)) return status;
    // The resolution is written after the record: whatever would refuse it
    // refuses the save before the record's first byte.
    if (VqStatus status = CheckResolutionSave()) return status;
    FileEdit edit;
    if (VqStatus status = BeginEdit(edit)) return status;
    // The record lies in the data of tag 1021, or inside tag 65535's.
    edit.Put(storedSettingsOffset_, record, Record::kRecordBytes,
             {uint16_t(RawTag::StoredSettings), uint16_t(RawTag::SettingsText)});
    if (VqStatus status = ApplyEdit(edit)) return status;
    // The stored copies follow only a successful write. After a failed one the difference remains,
    // and the next save tries again.
    std::memcpy(storedSettings_, record, Record::kRecordBytes);
    storedSettingsWord_ = settingsWord_;
    std::memcpy(storedTriple_, settingsTriple_, sizeof storedTriple_);
    return SaveResolution();
}

// Lays out a 12-byte TIFF directory entry in the file's own byte order: tag, type, count, offset.
void RawImage::BuildIptcEntry(uint32_t offset, uint32_t length, uint8_t (&entry)[12]) const {
    const bool big = bigEndian_ != 0;
    auto put = [&](int at, uint32_t v, int bytes) {
        // i runs from the lowest byte up: 4 in two bytes becomes 00 04 in a big-endian file and 04
        // 00 otherwise.
        for (int i = 0; i < bytes; ++i) entry[at + (big ? bytes - 1 - i : i)] = uint8_t(v >> (8 * i));
    };
    put(0, uint16_t(RawTag::IptcNaa), 2);
    put(2, 4, 2); // LONG
    // The count is in 4-byte units, rounded up: 10 bytes give 3.
    put(4, (length + 3) / 4, 4);
    // TIFF offsets count from the TIFF header, not from the start of the file.
    put(8, offset - tiffOffset_, 4);
}

VqStatus RawImage::AppendIptcEntry(FileEdit&, const uint8_t (&)[12], uint32_t*) { return VQ_ERR_TOO_MANY_ENTRIES; }

} // namespace lumora::vq
