/*
 * Keeps a curve, a matrix and a name for each look and answers which looks are usable. Usability
 * is worked out from the stored data at each call, so the setters may run in any order. With
 * fromFile false, CountLooks and GetName answer for two built-in looks instead.
 */
#include "LookTable.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// "Product", NUL, "Portrait", NUL, NUL, NUL.
constexpr char kDefaultNames[19] = {'P', 'r', 'o', 'd', 'u', 'c', 't', 0, 'P', 'o',
                                    'r', 't', 'r', 'a', 'i', 't', 0,   0, 0};
} // namespace

const LookTable::Matrix& LookTable::BuiltInMatrix() {
    // Numerator and denominator pairs, row by row: the identity over 32768.
    static const Matrix identity = {32768, 32768, 0,     32768, 0,     32768, //
                                    0,     32768, 32768, 32768, 0,     32768, //
                                    0,     32768, 0,     32768, 32768, 32768};
    return identity;
}

VqStatus LookTable::SetCurve(int look, std::vector<uint16_t> values) {
    if (!ValidIndex(look)) return VQ_ERR_BAD_LOOK_INDEX;
    // An empty vector is the mark of a curve never set, so one cannot be stored; a refused call
    // leaves the earlier curve in place.
    if (values.empty()) return VQ_ERR_LOOK_MISSING;
    curves_[look] = std::move(values);
    return VQ_OK;
}

VqStatus LookTable::GetCurve(int look, uint32_t& count, const uint16_t*& values) const {
    if (!ValidIndex(look)) return VQ_ERR_BAD_LOOK_INDEX;
    if (curves_[look].empty()) return VQ_ERR_LOOK_MISSING;
    count = uint32_t(curves_[look].size());
    // The pointer leads into the stored vector and holds only until this look's curve is set again
    // or the table is destroyed.
    values = curves_[look].data();
    return VQ_OK;
}

VqStatus LookTable::SetMatrix(int look, const Matrix* matrix) {
    if (!ValidIndex(look)) return VQ_ERR_BAD_LOOK_INDEX;
    if (!matrix) return VQ_ERR_LOOK_TABLE_MISSING;
    matrices_[look].assign(matrix->begin(), matrix->end());
    return VQ_OK;
}

VqStatus LookTable::GetMatrix(int look, Matrix& out) const {
    if (!ValidIndex(look)) return VQ_ERR_BAD_LOOK_INDEX;
    if (!matrices_[look].empty()) {
        std::copy(matrices_[look].begin(), matrices_[look].end(), out.begin());
        return VQ_OK;
    }
    // Only looks 0 and 1 fall back to the identity. IsComplete ignores this fallback and wants a
    // stored matrix when one is required.
    if (look < 2) {
        out = BuiltInMatrix();
        return VQ_OK;
    }
    return VQ_ERR_LOOK_TABLE_MISSING;
}

VqStatus LookTable::SetNames(const uint8_t* block, uint32_t length) {
    if (length && !block) return VQ_ERR_FILE_NO_MEMORY;
    std::vector<char> copy;
    try {
        // The length is widened before the addition, so one near the 32-bit limit does not wrap.
        // The extra zeros end a last name that has no NUL of its own.
        copy.assign(uint64_t(length) + 8, 0);
    } catch (const std::bad_alloc&) {
        return VQ_ERR_FILE_NO_MEMORY;
    }
    if (length) std::memcpy(copy.data(), block, length);
    // Replaced only once the copy has succeeded, so running out of memory leaves the earlier names
    // whole.
    names_ = std::move(copy);
    namesLength_ = length;
    // Tells an empty block from none at all: after a block of length 0, GetName finds no names for
    // a file rather than using the defaults.
    hasNames_ = true;
    return VQ_OK;
}

VqStatus LookTable::IsComplete(int look, bool matrixRequired) const {
    if (!ValidIndex(look)) return VQ_ERR_BAD_LOOK_INDEX;
    if (curves_[look].empty()) return VQ_ERR_LOOK_MISSING;
    if (matrixRequired) {
        const auto& m = matrices_[look];
        if (m.empty()) return VQ_ERR_LOOK_TABLE_MISSING;
        // Odd positions hold the denominators, and a single zero there makes the matrix count as
        // missing.
        for (size_t i = 1; i < m.size(); i += 2)
            if (m[i] == 0) return VQ_ERR_LOOK_TABLE_MISSING;
    }
    return VQ_OK;
}

int LookTable::CountLooks(bool fromFile, bool matrixRequired) const {
    if (!fromFile) return 2;
    int n = 0;
    for (int i = 0; i < kLooks; ++i)
        if (IsComplete(i, matrixRequired) == VQ_OK) ++n;
    return n;
}

VqStatus LookTable::GetName(NameRecord& record, bool fromFile, bool matrixRequired) const {
    // Cleared before the checks, so a failed call leaves no stale name in the record.
    record.length = 0;
    record.name = nullptr;
    record.usable = 0;
    // The index arrives as an unsigned word; anything above 9 (a negative one
    // included) is refused.
    if (record.look >= uint32_t(kLooks)) return VQ_ERR_BAD_LOOK_INDEX;
    const int look = int(record.look);

    const char* block = kDefaultNames;
    uint32_t length = sizeof kDefaultNames;
    uint32_t usable = look < 2 ? 1 : 0;
    if (fromFile) {
        usable = IsComplete(look, matrixRequired) == VQ_OK ? 1 : 0;
        if (hasNames_) {
            block = names_.data();
            length = namesLength_;
        }
    }

    // Look n names the string after the n-th NUL of the block.
    uint32_t start = 0;
    // In the default block look 1 stops at the NUL at index 7 and starts at 8, "Portrait"; look 2
    // stops at 16, finds another NUL at 17 and has no name.
    if (look > 0) {
        int nuls = 0;
        uint32_t i = 0;
        for (; i < length; ++i) {
            if (block[i] == 0 && ++nuls == look) break;
        }
        // The block holds fewer NULs than the look's number.
        if (i >= length) return VQ_ERR_NAME_NOT_FOUND;
        start = i + 1;
        // The block is followed by zero bytes, so an empty string there is found
        // as such rather than read past.
        if (start >= length || block[start] == 0) return VQ_ERR_NAME_NOT_FOUND;
    } else if (length == 0) {
        return VQ_ERR_NAME_NOT_FOUND;
    }
    // The stored copy carries 8 trailing zeros, so strnlen stays inside it.
    const uint64_t room = hasNames_ && block == names_.data() ? names_.size() - start : length - start;
    record.name = block + start;
    // The length counts the closing NUL: "Product" gives 8. The name itself is not copied, so one
    // from a stored block holds only until SetNames replaces it.
    record.length = uint32_t(strnlen(record.name, room)) + 1;
    // Success means only that a name was found; a look can have a name and still not be usable.
    record.usable = usable;
    return VQ_OK;
}
