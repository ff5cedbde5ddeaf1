// Preparing a sharpening filter (level, gain table, threshold), the strip
// bracket, the rectangles a strip needs and sharpening a strip, with the
// caller's progress procedure.
#include "FpAttributeList.h"
#include "FpContext.h"
#include "FpFilterRecord.h"
#include "FpKernelLevels.h"
#include "FpKernels.h"
#include "FpPictures.h"
#include "FpSharpenStrip.h"
#include "FpSourceRectangles.h"
#include "Kestra.h"
#include "Locked.h"
#include "PsfCallers.h"
#include "PsfFilterRecord.h"
#include "PsfProgressRun.h"
#include "PsfStatus.h"

#include <algorithm>

using namespace kestra;

extern "C" {

// Sets level, gain and threshold in turn and marks the filter as set up only when all of them were
// accepted. The table is required even when useTable is 0, because its first byte then holds the
// one gain to use.
PSFStatus PSFSharpenSetupT(PSFFilter filter, double level, uint16_t useTable, const uint8_t* table, int32_t threshold) {
    if (!table) return PSFErrArgumentOutOfRange;
    return PsfWithFilter(filter, [&](PsfFilterRecord& record) -> int32_t {
        if (record.kind != PsfKindSharpening && record.kind != PsfKindThird) return PSFErrNoSharpeningFilter;
        const Handle fp = record.filter;
        int32_t index;
        FpStatus st = FpSetLevel(fp, level, 0, index);
        if (st != FpOk) return PsfMapStatus(st);
        record.levelIndex = index;
        int32_t variants;
        st = PsfGetLongAttribute(fp, PSFAttrVariants, variants);
        if (st != FpOk) return PsfMapStatus(st);
        // The gain arithmetic below uses variants - 1 as its highest index, so there must be at
        // least one variant.
        if (variants < 1) return PSFErrFilterUnusable;
        if (useTable) {
            // -1 stands in for a single gain index when the gain comes from the table; PSFSharpen
            // and PSFRectangles hand it on to the engine as it is.
            record.gainIndex = -1;
            Handle gain;
            st = FpGetGainTable(fp, gain);
            if (st != FpOk) return PsfMapStatus(st);
            Locked<uint8_t> bytes(gain);
            if (!bytes) return PSFErrNoMemory;
            // Scales 0..255 to the indices 0..variants - 1, rounding down. With 5 variants, 63
            // gives 252 / 255 = 0, 64 gives 1, 128 gives 2, and only 255 reaches 4.
            for (int i = 0; i < 256; ++i) bytes.get()[i] = uint8_t((int64_t(table[i]) * (variants - 1)) / 255);
        } else {
            // Here the byte is an index already and is capped, not scaled: with 5 variants, 3
            // stays 3 and 200 becomes 4.
            record.gainIndex = std::min<int32_t>(table[0], variants - 1);
        }
        st = FpSetThreshold(fp, uint32_t(threshold));
        if (st != FpOk) return PsfMapStatus(st);
        PsfMarkSetUp(&record);
        return PSFSuccess;
    });
}

PSFStatus PSFSharpenSetup(PSFFilter filter, double level, uint16_t useTable, const uint8_t* table) {
    return PSFSharpenSetupT(filter, level, useTable, table, 0);
}

// Opens a strip on a filter that is already set up. The rectangle is copied into the record, and
// the line count restarts at 0, from which PSFScale works out where each piece lies in the strip.
PSFStatus PSFStripBegin(PSFFilter filter, const PSFRect* strip) {
    return PsfWithFilter(filter, [&](PsfFilterRecord& record) -> int32_t {
        if (!PsfTestFlag(&record, PsfFlagSetUp)) return PSFErrNotSetUp;
        if (!strip) return PSFErrArgumentOutOfRange;
        PsfSetFlag(&record, PsfFlagInStrip);
        record.strip = *strip;
        record.linesDone = 0;
        return PSFSuccess;
    });
}

PSFStatus PSFStripEnd(PSFFilter filter) {
    return PsfWithFilter(filter, [&](PsfFilterRecord& record) -> int32_t {
        if (!PsfTestFlag(&record, PsfFlagSetUp)) return PSFErrNotSetUp;
        PsfClearFlag(&record, PsfFlagInStrip);
        // PSFScale reads this only while a strip is open. For a filter that resamples one axis,
        // the first bracket therefore runs the first-axis pass, and one opened after this end runs
        // the second-axis pass.
        record.stripEnded = 1;
        return PSFSuccess;
    });
}

PSFStatus PSFRectangles(PSFFilter filter, PSFRect* source, PSFRect* second, PSFRect* aux, PSFRect* destination,
                        uint16_t* flag, uint16_t mode, uint16_t option) {
    PsfFilterRecord* record;
    const int32_t open = PsfOpenFilter(filter, record);
    if (open != PSFSuccess) return open;
    // Each return between opening the filter and the engine call goes through here, so that the
    // record's lock is given back exactly once.
    auto done = [&](int32_t status) {
        PsfUnlockFilterRecord(filter);
        return status;
    };
    if (!source || !second || !destination || !flag) return done(PSFErrArgumentOutOfRange);
    if (!PsfTestFlag(record, PsfFlagSetUp)) return done(PSFErrNotSetUp);
    FpRectRequest q{};
    q.source = source;
    q.second = second;
    q.aux = aux;
    q.destination = *destination;
    q.mode = mode;
    q.option = option;
    // Both gains take the one index from set-up, just as PSFSharpen passes the same level and gain
    // twice.
    q.gain1 = q.gain2 = record->gainIndex;
    q.filterClass = record->kind == PsfKindResampling ? FpClassResampling : FpClassSharpening;
    q.one = 1.0;
    q.filter = record->filter;
    // A mode other than 0 asks about a strip, so one must be open, and its rectangle becomes the
    // bounds. Mode 0 takes the source rectangle as the bounds instead.
    if (mode != 0) {
        if (!PsfTestFlag(record, PsfFlagInStrip)) return done(PSFErrNotSetUp);
        int32_t taps = 0;
        const FpStatus st = PsfGetLongAttribute(record->filter, PSFAttrTaps, taps);
        if (st != FpOk) return done(PsfMapStatus(st));
        // Half the kernel length, rounded down: 9 taps give a margin of 4.
        q.margin = taps / 2;
        // Resampling on both axes overrides the caller's mode with 4; q.mode still carries what
        // was asked for.
        q.effectiveMode = (record->resampleX && record->resampleY) ? 4 : mode;
        q.bounds = record->strip;
    } else {
        q.bounds = *source;
    }
    const FpStatus st = FpRectangles(q);
    PsfUnlockFilterRecord(filter);
    if (st != FpOk) return PsfMapStatus(st);
    // Asked the other way round, the destination a source gives comes back.
    if (option) *destination = q.destination;
    *flag = aux ? 1 : 0;
    if (aux) {
        // An aux rectangle with neither width nor height takes the source's size. It is then moved
        // to the origin, so only its size counts: 10, 20, 110, 70 becomes 0, 0, 100, 50.
        if (aux->x0 == aux->x1 && aux->y0 == aux->y1) *aux = *source;
        *aux = PSFRect{0, 0, aux->x1 - aux->x0, aux->y1 - aux->y0};
    }
    return PSFSuccess;
}

PSFStatus PSFSharpen(PSFFilter filter, const PSFPicture* source, const PSFPicture* second, PSFPicture* aux,
                     PSFPicture* destination, PSFProgressProc progress, void* user) {
    // A missing picture is the engine's to report: its sample type cannot
    // be compared.
    if (source && destination) {
        const int32_t type = PsfFirstSampleType(source);
        if (PsfFirstSampleType(destination) != type || (aux && PsfFirstSampleType(aux) != type) ||
            (second && PsfFirstSampleType(second) != type))
            return PSFErrSampleTypes;
    }
    return PsfRunPass(filter, progress, user, [&](PsfFilterRecord& record, FpRunRecord& run) {
        // Without a second picture the source serves in its place.
        return PsfMapStatus(FpSharpen(record.filter, record.levelIndex, record.gainIndex, record.levelIndex,
                                      record.gainIndex, source, second ? second : source, aux, destination, run));
    });
}

} // extern "C"
