/*
 * Manages the lockable records that tie a caller to a processor filter, and moves that filter's
 * attributes between numbers and their stored text. A new record comes back locked, and its maker
 * fills it in and unlocks it. Later queries go through PsfOpenFilter, which leaves the record
 * locked only on success, so a successful open must be paired with one unlock. The attribute entry
 * points copy the processor handle out and unlock before using it.
 */
#include "PsfFilterRecord.h"

#include "FpAttributeList.h"
#include "FpAttributes.h"
#include "FpFilterRecord.h"
#include "PsfCallers.h"
#include "PsfConversions.h"
#include "PsfStatus.h"

#include <cstring>
#include <string>

namespace kestra {

int32_t PsfNewFilterRecord(uint32_t caller, Handle& handle, PsfFilterRecord*& record) {
    handle = 0;
    record = nullptr;
    if (PsfCheckCaller(caller) != PSFSuccess) return PSFErrBadCaller;
    handle = allocBufferHandle(sizeof(PsfFilterRecord));
    if (!handle) return PSFErrNoMemory;
    record = PsfLockFilterRecord(handle);
    if (!record) {
        freeBuffer(handle);
        handle = 0;
        return PSFErrNoMemory;
    }
    // Zeroing also sets kind to PsfKindResampling, the value PsfSetFilterKind leaves in place when
    // the filter has no kind attribute.
    std::memset(record, 0, sizeof *record);
    record->magic = kFilterRecordMagic;
    record->caller = caller;
    return PSFSuccess;
}

PsfFilterRecord* PsfLockFilterRecord(Handle handle) {
    return handle ? static_cast<PsfFilterRecord*>(lockBuffer(handle)) : nullptr;
}

void PsfUnlockFilterRecord(Handle handle) { unlockBuffer(handle); }

int32_t PsfOpenFilter(Handle handle, PsfFilterRecord*& record) {
    record = PsfLockFilterRecord(handle);
    if (!record) return PSFErrFilterUnusable;
    // The magic is tested before the caller field is used, as a handle to another kind of buffer
    // would hold something else there. Failure paths unlock and null the record, so the caller of
    // this function must not unlock again.
    if (record->magic != kFilterRecordMagic) {
        PsfUnlockFilterRecord(handle);
        record = nullptr;
        return PSFErrFilterUnusable;
    }
    const int32_t callerOk = PsfCheckCaller(record->caller);
    if (callerOk != PSFSuccess) {
        PsfUnlockFilterRecord(handle);
        record = nullptr;
        return callerOk;
    }
    return PSFSuccess;
}

int32_t PsfSetFilterKind(PsfFilterRecord* record) {
    Handle list = 0;
    FpFilterAttributes(record->filter, list);
    int32_t kind;
    if (FpGetLongById(list, PSFAttrKind, kind) != FpOk) return PSFSuccess; // no kind: stays a resampler
    // The stored numbering differs from PsfKind: a stored 0 means sharpening, while
    // PsfKindResampling is 0, so the value cannot simply be cast. An unknown number still returns
    // success and shows only as PsfKindUnusable.
    switch (kind) {
    case 0: record->kind = PsfKindSharpening; break;
    case 1: record->kind = PsfKindResampling; break;
    case 2: record->kind = PsfKindThird; break;
    default: record->kind = PsfKindUnusable; break;
    }
    return PSFSuccess;
}

bool PsfTestFlag(const PsfFilterRecord* record, uint32_t flag) { return (record->flags & flag) != 0; }
void PsfSetFlag(PsfFilterRecord* record, uint32_t flag) { record->flags |= flag; }
void PsfClearFlag(PsfFilterRecord* record, uint32_t flag) { record->flags &= ~flag; }
// Assigns instead of or-ing, so a set PsfFlagInStrip is dropped: flags 3 become 1.
void PsfMarkSetUp(PsfFilterRecord* record) { record->flags = PsfFlagSetUp; }

int32_t PsfAttributeType(int32_t id) {
    switch (id) {
    case 2:
    case 16:
    case 30000:
    case 30002:
    case 30003:
    case 30004:
    case 30005:
    case 30006:
    case 30007:
    case 30011: return PSFAttrTypeInteger;
    case 30001:
    case 30009:
    case 30012: return PSFAttrTypeDouble;
    default:
        // A run of 64 consecutive ids, both ends included, reads as doubles.
        if (id >= 30257 && id <= 30320) return PSFAttrTypeDouble;
        // 15, 17, 16401, 30008, 30010, and ids without a type of their own,
        // which are read back as the text they were stored as.
        return PSFAttrTypeString;
    }
}

// Leaves value untouched unless the status is FpOk; FpTextCut counts as a failure here, unlike in
// PSFGetFilterAttribute.
int32_t PsfGetLongAttribute(Handle filter, int32_t id, int32_t& value) {
    char text[256];
    int32_t limit = sizeof text;
    const FpStatus st = FpGetAttributeText(filter, id, limit, text);
    if (st == FpOk) value = PsfTextToLong(text);
    return st;
}

int32_t PsfGetDoubleAttribute(Handle filter, int32_t id, double& value) {
    char text[256];
    int32_t limit = sizeof text;
    const FpStatus st = FpGetAttributeText(filter, id, limit, text);
    if (st == FpOk) value = PsfTextToDouble(text);
    return st;
}

int32_t PsfSetLongAttribute(Handle filter, int32_t id, int32_t value) {
    return FpSetAttributeText(filter, id, PsfLongToText(value).c_str());
}

// Precision is limited to six significant digits: 0.123456789 is stored as "0.123457".
int32_t PsfSetDoubleAttribute(Handle filter, int32_t id, double value) {
    return FpSetAttributeText(filter, id, PsfDoubleToText(value).c_str());
}

} // namespace kestra

using namespace kestra;

extern "C" {

// Checks the magic itself instead of calling PsfOpenFilter, so a filter can still be freed when
// its caller is no longer live.
PSFStatus PSFFreeFilter(PSFFilter filter) {
    PsfFilterRecord* record = PsfLockFilterRecord(filter);
    if (!record) return PSFErrFilterUnusable;
    if (record->magic != kFilterRecordMagic) {
        PsfUnlockFilterRecord(filter);
        return PSFErrFilterUnusable;
    }
    FpFreeFilter(record->filter);
    // Cleared while the record is still locked, so that a stale handle reaching this memory fails
    // the magic test.
    record->magic = 0;
    PsfUnlockFilterRecord(filter);
    freeBuffer(filter);
    return PSFSuccess;
}

PSFStatus PSFGetCallerIdFromFilter(PSFFilter filter, PSFCaller* caller) {
    PsfFilterRecord* record;
    const int32_t open = PsfOpenFilter(filter, record);
    if (open != PSFSuccess) return open;
    if (caller) *caller = record->caller;
    PsfUnlockFilterRecord(filter);
    // A null caller is reported only after the filter has passed its checks and been unlocked.
    return caller ? PSFSuccess : PSFErrArgumentOutOfRange;
}

PSFStatus PSFGetFilterAttribute(PSFFilter filter, int32_t id, PSFAttributeValue* value) {
    PsfFilterRecord* record;
    const int32_t open = PsfOpenFilter(filter, record);
    if (open != PSFSuccess) return open;
    const Handle fp = record->filter;
    PsfUnlockFilterRecord(filter);
    if (!value) return PSFErrArgumentOutOfRange;

    // Set before the read, so the type is filled in even when the attribute cannot be fetched.
    value->type = PsfAttributeType(id);
    char text[sizeof value->value.text];
    int32_t limit = sizeof text;
    const FpStatus st = FpGetAttributeText(fp, id, limit, text);
    // A cut text is still converted and delivered, with its status mapped below.
    if (st == FpOk || st == FpTextCut) {
        switch (value->type) {
        case PSFAttrTypeInteger: value->value.integer = PsfTextToLong(text); break;
        case PSFAttrTypeDouble: value->value.real = PsfTextToDouble(text); break;
        // The local buffer is as large as the result's text field, so the string and its
        // terminator fit.
        default: std::memcpy(value->value.text, text, std::strlen(text) + 1); break;
        }
    }
    const int32_t mapped = PsfMapStatus(st);
    return mapped == PSFErrBadAttribute ? PSFErrAttributeNotFound : mapped;
}

PSFStatus PSFSetFilterAttribute(PSFFilter filter, int32_t id, const PSFAttributeValue* value) {
    PsfFilterRecord* record;
    const int32_t open = PsfOpenFilter(filter, record);
    if (open != PSFSuccess) return open;
    const Handle fp = record->filter;
    PsfUnlockFilterRecord(filter);
    if (!value) return PSFErrArgumentOutOfRange;
    std::string text;
    // The type given by the caller picks the conversion, not PsfAttributeType. Id 30002 set as the
    // double 2.5 is stored as "2.5" and reads back as the integer 2.
    switch (value->type) {
    case PSFAttrTypeInteger: text = PsfLongToText(value->value.integer); break;
    case PSFAttrTypeDouble: text = PsfDoubleToText(value->value.real); break;
    case PSFAttrTypeString: text = value->value.text; break; // a caller may pass a longer text in a larger record
    default: return PSFErrArgumentOutOfRange;
    }
    return PsfMapStatus(FpSetAttributeText(fp, id, text.c_str()));
}

} // extern "C"
