/*
 * Scales a picture, or a strip of one, through a chain of affine stages: a repeated stage run
 * stages - 1 times, then a final one. FpScale puts the geometry and tap count into the thread
 * context, where FpScaleStrip expects them. FpScaleStrip gives each stage its source and target,
 * and scaleStage checks the buffers and runs the resampling passes. Results between stages live at
 * the two ends of the one work picture, so that a pass does not overwrite what it reads.
 */
#include "FpScaleStrip.h"

#include "FpAffineGeometry.h"
#include "FpContext.h"
#include "FpEvalKinds.h"
#include "FpFilterRecord.h"
#include "FpKernels.h"
#include "FpPictures.h"
#include "FpScratch.h"

#include <algorithm>

namespace kestra {

namespace {

bool emptyRect(const PSFRect& r) { return r.x1 <= r.x0 || r.y1 <= r.y0; }
int32_t resampledAxes(const FpAffineStage& s) { return (s.resampled[0] ? 1 : 0) + (s.resampled[1] ? 1 : 0); }

// Every plane holds the range's samples from its data pointer on.
bool planesHold(const PSFPicture& p, const PSFRect& range) {
    const int64_t w = int64_t(range.x1) - range.x0, h = int64_t(range.y1) - range.y0;
    for (int32_t i = 0; i < p.planeCount; ++i) {
        const PSFPlane& q = p.planes[i];
        if (!q.data || FpSampleBits(q.sampleType) < 0 || q.columns < w || q.rows < h) return false;
    }
    return true;
}

// Drops the source lines (or columns) that the one resampling pass does not
// read, on the stage's own copy of the source record.
FpStatus trimSource(const FpAffineStage& s, PSFPicture& src, PSFRect& range, const PSFRect& dst) {
    // The kept span lies along the axis the pass does not resample, where source and destination
    // share coordinates. For a row pass with range.y0 = 10 and a destination of 14..20, lead is 4
    // and keep is 6, so each plane starts 4 rows later and the range becomes 14..20.
    const int axis = s.resampled[0] ? 0 : 1;
    const bool columns = s.pass[axis].inputColumns != 0;
    // A pass that reads columns keeps columns as its lines.
    const int32_t lead = columns ? dst.x0 - range.x0 : dst.y0 - range.y0;
    const int32_t keep = columns ? dst.x1 - dst.x0 : dst.y1 - dst.y0;
    for (int32_t i = 0; i < src.planeCount; ++i) {
        PSFPlane& q = src.planes[i];
        const int32_t have = columns ? q.columns : q.rows;
        if (lead < 0 || keep < 0 || int64_t(lead) + keep > have) return FpBadSourcePicture;
        q.data = static_cast<uint8_t*>(q.data) + int64_t(lead) * (columns ? q.sampleStep : q.rowStep);
        (columns ? q.columns : q.rows) = keep;
    }
    if (columns)
        range.x0 = dst.x0, range.x1 = dst.x1;
    else
        range.y0 = dst.y0, range.y1 = dst.y1;
    return FpOk;
}

// Writes each variant's T coefficients twice in a row, so that a pass can line them up with a ring
// whose oldest sample sits anywhere: for T = 4 the layout is k0 k1 k2 k3 k0 k1 k2 k3.
void fillKernels(int32_t* copies, const FpKernelTable& t, int32_t level) {
    const int32_t T = t.taps;
    for (int32_t v = 0; v < t.variants; ++v) {
        const int16_t* k = FpKernelAt(t, level, v);
        int32_t* c = copies + int64_t(v) * 2 * T;
        for (int32_t m = 0; m < T; ++m) c[m] = c[T + m] = k[m];
    }
}

// Grows the rectangle into the extra samples that plane 0 holds around it, leaving h of them on
// each grown side as filter margin. With h = 4, a span of 100..200 and 120 columns, e is 20 and
// each side moves by 6, to 94..206. A side on the picture's border stays, and the other then moves
// by e - h; with both on the border nothing changes.
PSFRect widenIntoMargin(const PSFPicture& p, int32_t h) {
    PSFRect r = p.rect;
    auto widen = [&](int32_t& lo, int32_t& hi, int32_t have, int32_t limit) {
        const int32_t e = have - (hi - lo);
        const bool atLo = lo == 0, atHi = hi == limit;
        if (!atLo && !atHi && e > 2 * h) {
            lo -= e / 2 - h;
            hi += e / 2 - h;
        } else if (atLo != atHi && e > h) {
            if (atLo)
                hi += e - h;
            else
                lo -= e - h;
        }
    };
    widen(r.x0, r.x1, p.planes[0].columns, p.width);
    widen(r.y0, r.y1, p.planes[0].rows, p.height);
    return r;
}

const uint8_t* planeEnd(const PSFPlane& q) { return static_cast<const uint8_t*>(q.data) + int64_t(q.rows) * q.rowStep; }

bool overlaps(const PSFPicture& a, const PSFPicture& b) {
    const uint8_t* a0 = static_cast<const uint8_t*>(a.planes[0].data);
    const uint8_t* b0 = static_cast<const uint8_t*>(b.planes[0].data);
    return a0 < planeEnd(b.planes[0]) && b0 < planeEnd(a.planes[0]);
}

// FpScaleStrip fills this once and swaps stage and pictures between runs. hook stays null until
// runStage sets it, and intermediate is needed only by a whole-picture stage that resamples both
// axes.
struct StageArgs {
    const FpAffineStage* stage;
    Handle filter;
    const PSFPicture* source;
    PSFPicture* intermediate;
    const PSFPicture* destination;
    const FpEdgeRecord* edges;
    FpProgressHook hook;
    FpScaleMode mode;
    int32_t taps;
    FpResampleFunction pass;
};

// The mode a stage runs in: a both-axes strip runs its stages as the whole
// picture does, and differs only in the margins trimmed between them.
FpScaleMode stagesMode(FpScaleMode mode) { return mode == FpScaleMode::BothAxesStrip ? FpScaleMode::Whole : mode; }

// Whether the reports inside a pass reach anything. The step counter
// passes them to the caller's hook only; without one, a report inside a
// pass (never at 100, and after the stage's own report at 3 has moved the
// counter on) changes nothing and answers go on.
bool passReportsReachAHook(FpProgressHook hook) {
    if (!hook) return false;
    if (hook != FpReportProgress) return true;
    FpThreadScope thread;
    return !thread || thread->progress.hook != nullptr;
}

// Runs one stage. Ranges, planes, kernel levels and scratch memory are checked before the first
// pass, so a stage turned down by these checks has written no samples. A one-axis strip runs just
// the pass of its axis.
FpStatus scaleStage(const StageArgs& a) {
    const FpAffineStage& S = *a.stage;
    const PSFPicture& dst = *a.destination;
    if (emptyRect(dst.rect)) {
        if (FpResamplesBothAxes(S)) {
            FpThreadScope thread;
            if (thread) ++thread->progress.current;
        }
        return FpHookStatus(a.hook, 100);
    }
    Handle setHandle = 0;
    if (FpFilterKernels(a.filter, setHandle) != FpHasKernels) return FpFailed;
    // table points into the set, and the second fillKernels near the end still reads it, so the
    // lock is held until the function returns.
    FpLockedKernelSet set(setHandle);
    if (!set) return FpFailed;
    const FpKernelTable* table = set->slot(kSlotKernels).table;
    // fillKernels writes by the table's own tap count into memory sized from a.taps, so the two
    // must agree.
    if (!table || !table->samples || table->taps != a.taps) return FpFailed;
    PSFPicture src = *a.source;
    if (emptyRect(src.rect)) return FpEmptySource;

    const FpScaleMode m = stagesMode(a.mode);
    const int32_t T = a.taps;
    PSFRect srcRange, dstRange, midRange{0, 0, 0, 0};
    if (FpIsOneAxisStrip(m)) {
        srcRange = PSFRect{0, 0, src.width, src.height};
        dstRange = PSFRect{0, 0, dst.width, dst.height};
    } else {
        if (FpCheckPictureRect(&src) != 1) return FpBadSourcePicture;
        if (FpCheckPictureRect(&dst) != 1) return FpBadDestinationPicture;
        FpStatus st = FpPictureBufferRect(src, m, T, srcRange);
        if (st == FpOk) st = FpPictureBufferRect(dst, m, T, dstRange);
        if (st == FpOk) st = FpMidRect(S, srcRange, dstRange, false, midRange);
        if (st != FpOk) return st;
    }
    if (emptyRect(dstRange)) return FpOk;
    if (!FpPlaneCountOk(src) || !FpRectInside(srcRange, PSFRect{0, 0, src.width, src.height}))
        return FpBadSourcePicture;
    const bool twoPass = m == FpScaleMode::Whole && FpResamplesBothAxes(S);
    if (twoPass) {
        const PSFPicture* mid = a.intermediate;
        if (!mid) return FpBadWorkPicture;
        // midRange is in picture coordinates while a carved intermediate starts at 0,0, so sizes
        // are compared, not positions.
        if (mid->rect.x1 - mid->rect.x0 < midRange.x1 - midRange.x0 ||
            mid->rect.y1 - mid->rect.y0 < midRange.y1 - midRange.y0)
            return FpSmallIntermediate;
        if (!FpPlaneCountOk(*mid) || mid->planeCount < src.planeCount || !planesHold(*mid, midRange))
            return FpBadWorkPicture;
    }
    if (!FpPlaneCountOk(dst) || dst.planeCount < src.planeCount ||
        !FpRectInside(dstRange, PSFRect{0, 0, dst.width, dst.height}) || !planesHold(dst, dstRange))
        return FpBadDestinationPicture;
    // With one pass, source lines map straight to destination lines and those outside dstRange can
    // go. With two, the intermediate takes them all, as FpMidRect lays out.
    if (m == FpScaleMode::Whole && resampledAxes(S) == 1) {
        const FpStatus st = trimSource(S, src, srcRange, dstRange);
        if (st != FpOk) return st;
    }
    if (!planesHold(src, srcRange)) return FpBadSourcePicture;

    const int32_t V = table->variants;
    for (int axis = 0; axis < 2; ++axis)
        if (S.level[axis] < 0 || S.level[axis] >= table->levels) return FpFailed;
    FpScratch<int32_t> ring(T), copies(int64_t(V) * 2 * T);
    if (!ring || !copies) return FpNoSharedMemory;
    fillKernels(copies.get(), *table, S.level[0]);

    FpResampleArgs r{};
    r.taps = T;
    r.phaseBits = table->log2Variants;
    r.fractionBits = table->fractionBits;
    r.kernels = copies.get();
    r.ring = ring.get();
    r.edges = a.edges;
    // Reports that reach no hook are no calls at all: the lanes of a pass
    // then never wait for one nor save what they run ahead of it.
    r.progress = passReportsReachAHook(a.hook) ? FpBlendProgress : nullptr;
    FpBlendContext blend{a.hook, 3, 100};
    r.progressContext = &blend;

    // Records that the first pass wrote to the intermediate, which tells the second pass where to
    // read. A SecondAxisStrip call leaves it false and reads the source.
    bool intoMid = false;
    if ((m == FpScaleMode::Whole && S.resampled[0]) || m == FpScaleMode::FirstAxisStrip) {
        r.pass = &S.pass[0];
        r.input = &src;
        r.inputRange = srcRange;
        intoMid = twoPass;
        r.output = intoMid ? a.intermediate : &dst;
        r.outputRect = intoMid ? midRange : dstRange;
        if (FpHookStatus(a.hook, 3) != FpOk) return FpCancelled;
        const FpStatus st = a.pass(r);
        if (st != FpOk) return st == FpCancelled ? FpCancelled : st;
        if (FpHookStatus(a.hook, 100) != FpOk) return FpCancelled;
    }
    if ((m == FpScaleMode::Whole && S.resampled[1]) || m == FpScaleMode::SecondAxisStrip) {
        r.pass = &S.pass[1];
        r.input = intoMid ? a.intermediate : &src;
        r.inputRange = intoMid ? midRange : srcRange;
        r.output = &dst;
        r.outputRect = dstRange;
        // copies still holds the first axis's level, also when a SecondAxisStrip skipped the first
        // pass, so it is refilled whenever the levels differ.
        if (S.level[1] != S.level[0]) fillKernels(copies.get(), *table, S.level[1]);
        if (FpHookStatus(a.hook, 3) != FpOk) return FpCancelled;
        const FpStatus st = a.pass(r);
        if (st != FpOk) return st;
        if (FpHookStatus(a.hook, 100) != FpOk) return FpCancelled;
    }
    return FpOk;
}

// Takes the arguments by value, so the hook set here does not reach the caller's copy. An empty
// destination is no error: one progress step is finished and no pass runs.
FpStatus runStage(StageArgs a, FpRunRecord& run) {
    if (emptyRect(a.destination->rect)) {
        FpThreadScope thread;
        if (!thread) return FpNoThreadContext;
        FpFinishProgressStep(thread->progress, run);
        return FpOk;
    }
    a.hook = run.hook;
    return scaleStage(a);
}

// Clips the destination to B and moves each data pointer to the view's first sample, counted from
// Db, where the planes start: with Db.x0 = 0, a view from x = 16 and a sample step of 3, data
// moves 48 bytes. An empty view keeps the old pointers.
PSFPicture viewOf(const PSFRect& B, const PSFPicture& destination, const PSFRect& Db) {
    PSFPicture v = destination;
    FpIntersectRect(&destination.rect, &B, &v.rect);
    const int32_t w = v.rect.x1 - v.rect.x0, h = v.rect.y1 - v.rect.y0;
    for (int32_t i = 0; i < v.planeCount && i < PSF_MAX_PLANES; ++i) {
        PSFPlane& q = v.planes[i];
        q.columns = w;
        q.rows = h;
        if (q.data && w > 0 && h > 0)
            q.data = static_cast<uint8_t*>(q.data) + int64_t(v.rect.x0 - Db.x0) * q.sampleStep +
                     int64_t(v.rect.y0 - Db.y0) * q.rowStep;
    }
    return v;
}

} // namespace

// Each pass keeps its lines, so one span of the intermediate comes from the source through the
// first pass and the other from the destination through the second. A row pass and then a column
// pass from 640 x 480 to 320 x 240 need 320 x 480. A pass may read rows and write columns, so its
// flags place each span; if both land on one axis, the other stays empty and FpEmptyIntermediate
// is returned. relative moves the result to 0,0.
FpStatus FpMidRect(const FpAffineStage& S, const PSFRect& s, const PSFRect& d, bool relative, PSFRect& out) {
    out = PSFRect{0, 0, 0, 0};
    if (emptyRect(s) || emptyRect(d)) return FpOk;
    const FpPassTable &p1 = S.pass[0], &p2 = S.pass[1];
    const int32_t a0 = p1.inputColumns ? s.x0 : s.y0, a1 = p1.inputColumns ? s.x1 : s.y1;
    if (!p1.outputColumns)
        out.y0 = a0, out.y1 = a1;
    else
        out.x0 = a0, out.x1 = a1;
    const int32_t b0 = p2.outputColumns ? d.x0 : d.y0, b1 = p2.outputColumns ? d.x1 : d.y1;
    if (!p2.inputColumns)
        out.y0 = b0, out.y1 = b1;
    else
        out.x0 = b0, out.x1 = b1;
    if (relative) FpOffsetRect(out, -out.x0, -out.y0);
    return emptyRect(out) ? FpStatus(FpEmptyIntermediate) : FpStatus(FpOk);
}

PSFRect FpMapRectThroughStage(const FpAffineStage& S, const PSFRect& r) {
    FpCorners c = FpCornersOf(r);
    FpMapCornersThroughStage(S, c);
    PSFRect out;
    FpOuterBoundingRect(&c, &out);
    return out;
}

// Cuts h samples off each side that is not on the extent's border, and only from spans above 2 *
// h, so the result cannot become empty. With h = 4, 96..224 in an extent of 0..224 becomes
// 100..224. Just the rectangle shrinks; the planes still hold the cut samples as margin.
void FpTrimStageResult(FpScaleMode mode, int32_t h, const PSFRect& extent, PSFRect& r) {
    if (mode != FpScaleMode::BothAxesStrip) return;
    if (r.x1 - r.x0 > 2 * h) {
        if (r.x0 != extent.x0) r.x0 += h;
        if (r.x1 != extent.x1) r.x1 -= h;
    }
    if (r.y1 - r.y0 > 2 * h) {
        if (r.y0 != extent.y0) r.y0 += h;
        if (r.y1 != extent.y1) r.y1 -= h;
    }
}

// Makes the picture wide enough for the rectangle's own coordinates: 10..50 gives 50, not 40. A
// negative start, as in -8..45, gives the rectangle's extent, 53.
int32_t FpCarvedWidth(const PSFRect& r) { return r.x0 < 0 ? r.x1 - r.x0 : r.x1; }
int32_t FpCarvedHeight(const PSFRect& r) { return r.y0 < 0 ? r.y1 - r.y0 : r.y1; }

int32_t FpCheckPictureRect(const PSFPicture* p) {
    if (!p) return -1;
    const PSFRect& r = p->rect;
    return 0 <= r.x0 && r.x0 <= r.x1 && r.x1 <= p->width && 0 <= r.y0 && r.y0 <= r.y1 && r.y1 <= p->height ? 1 : -1;
}

// Writes the fill value to the part of D.rect outside G, for planes in fill mode. Each plane's
// data must point at the sample in D.rect's top left corner. A non-empty G that sticks out of
// D.rect makes the call do nothing.
void FpFillOutside(const PSFPicture& D, const PSFRect& G, const FpEdgeRecord* edges) {
    if (!edges) return;
    const PSFRect& R = D.rect;
    const bool empty = emptyRect(G);
    if (!empty && !FpRectInside(G, R)) return;
    for (int32_t i = 0; i < D.planeCount && i < PSF_MAX_PLANES; ++i) {
        if (edges[i].mode != FpEdgeFill) continue;
        const PSFPlane& q = D.planes[i];
        if (!q.data) continue;
        const bool bytes = q.sampleType == PSFSample8;
        // An 8-bit plane saturates: 300 is written as 255, and so is -1, which masks to 65535.
        const uint32_t w16 = uint32_t(edges[i].fill) & 0xFFFF;
        const uint16_t w = bytes ? uint16_t(w16 < 256 ? w16 : 255) : uint16_t(w16);
        auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x) {
                    uint8_t* s = static_cast<uint8_t*>(q.data) + int64_t(y - R.y0) * q.rowStep +
                                 int64_t(x - R.x0) * q.sampleStep;
                    if (bytes)
                        *s = uint8_t(w);
                    else
                        std::memcpy(s, &w, 2);
                }
        };
        if (empty) {
            fill(R.x0, R.y0, R.x1, R.y1);
        } else {
            // The side bands take only G's rows, so no sample is written twice. For R 0..10 by
            // 0..10 and G 2..8 by 3..7, they are columns 0..2 and 8..10 of rows 3..7.
            fill(R.x0, R.y0, R.x1, G.y0);
            fill(R.x0, G.y0, G.x0, G.y1);
            fill(G.x1, G.y0, R.x1, G.y1);
            fill(R.x0, G.y1, R.x1, R.y1);
        }
    }
}

// Lays a picture of r's size over the start or end of the work planes, with rows packed to w *
// sampleStep bytes. For 100 x 50 at a sample step of 4, rowStep is 400 and need is 20000; out of
// 30000 bytes, fromEnd starts at 10000. When a plane is refused, out is left partly filled and
// must not be used.
FpStatus FpCarveWorkPicture(bool fromEnd, const PSFRect& r, const PSFPicture& work, PSFPicture& out) {
    out = PSFPicture{};
    out.rect = r;
    out.width = FpCarvedWidth(r);
    out.height = FpCarvedHeight(r);
    out.planeCount = work.planeCount;
    if (!FpPlaneCountOk(work)) return FpBadWorkPicture;
    const int64_t w = int64_t(r.x1) - r.x0, h = int64_t(r.y1) - r.y0;
    for (int32_t i = 0; i < work.planeCount; ++i) {
        const PSFPlane& q = work.planes[i];
        PSFPlane& p = out.planes[i];
        const int64_t rowStep = w * q.sampleStep;
        const int64_t have = int64_t(q.rows) * q.rowStep, need = rowStep * h;
        const int32_t b = FpSampleBytes(q.sampleType);
        if (!q.data || b < 1 || q.sampleStep < b || q.rowStep < 0 || w < 0 || h < 0 || need > have ||
            rowStep > INT32_MAX)
            return FpBadWorkPicture;
        p.columns = int32_t(w);
        p.sampleStep = q.sampleStep;
        p.rows = int32_t(h);
        p.rowStep = int32_t(rowStep);
        p.sampleType = q.sampleType;
        // The planes of an interleaved work picture share its rows; each
        // keeps its own offset inside them.
        p.data = static_cast<uint8_t*>(q.data) + (fromEnd ? have - need : 0);
    }
    return FpOk;
}

// Widens the source rectangle by half a sample on each side before mapping, so the view takes in
// the outer halves of the border samples. The last stage of a longer chain maps its rectangle
// without this.
PSFPicture FpStageDestView(const FpAffineStage& S, const PSFRect& s, const PSFPicture& destination, const PSFRect& Db) {
    FpCorners c = FpCornersOf(s);
    c.p[0].x -= 0.5, c.p[0].y -= 0.5;
    c.p[1].x += 0.5, c.p[1].y -= 0.5;
    c.p[2].x -= 0.5, c.p[2].y += 0.5;
    c.p[3].x += 0.5, c.p[3].y += 0.5;
    FpMapCornersThroughStage(S, c);
    PSFRect B;
    FpOuterBoundingRect(&c, &B);
    return viewOf(B, destination, Db);
}

FpStatus FpScaleStrip(Handle filter, const PSFPicture* source, PSFPicture* work, const PSFPicture* destination,
                      const FpEdgeRecord* edges, FpRunRecord& run, FpScaleMode mode, FpResampleFunction pass) {
    FpThreadScope thread;
    if (!thread) return FpNoThreadContext;
    if (!source) return FpBadSourcePicture;
    if (!destination) return FpBadDestinationPicture;
    const FpGeometry g = thread->geometry;
    const int32_t T = thread->taps;
    const FpScaleMode m = stagesMode(mode);
    const bool stripOfOneAxis = FpIsOneAxisStrip(m);
    PSFRect Db;
    if (stripOfOneAxis) {
        Db = PSFRect{0, 0, destination->width, destination->height};
    } else {
        if (FpCheckPictureRect(source) != 1) return FpBadSourcePicture;
        if (FpCheckPictureRect(destination) != 1) return FpBadDestinationPicture;
        const FpStatus st = FpPictureBufferRect(*destination, FpScaleMode::Whole, T, Db);
        if (st != FpOk) return st;
    }
    // Fills address the destination from where its planes start.
    PSFPicture filled = *destination;
    filled.rect = Db;
    // FpFillOutside takes data as the corner of rect, so after clipping the rectangle to Db the
    // pointers advance by the same distance.
    auto fillOutside = [&](const PSFRect& done) {
        PSFPicture d = filled;
        FpIntersectRect(&destination->rect, &Db, &d.rect);
        for (int32_t i = 0; i < d.planeCount && i < PSF_MAX_PLANES; ++i)
            if (d.planes[i].data)
                d.planes[i].data = static_cast<uint8_t*>(d.planes[i].data) +
                                   int64_t(d.rect.x0 - Db.x0) * d.planes[i].sampleStep +
                                   int64_t(d.rect.y0 - Db.y0) * d.planes[i].rowStep;
        FpFillOutside(d, done, edges);
    };
    StageArgs a{nullptr, filter, nullptr, nullptr, nullptr, edges, nullptr, mode, T, pass};

    if (emptyRect(source->rect)) {
        // An empty rectangle at the far corner marks nothing as done, so the whole destination
        // counts as outside.
        fillOutside(PSFRect{destination->rect.x1, destination->rect.y1, destination->rect.x1, destination->rect.y1});
        FpStartProgressSteps(thread->progress, 1, run);
        FpFinishProgressStep(thread->progress, run);
        return FpOk;
    }
    const int32_t k = g.stages < 1 ? 1 : g.stages;
    if (k == 1 || stripOfOneAxis) {
        FpStartProgressSteps(thread->progress, 2, run);
        const PSFPicture view =
            stripOfOneAxis ? *destination : FpStageDestView(g.final, source->rect, *destination, Db);
        a.stage = &g.final;
        a.source = source;
        a.intermediate = work;
        a.destination = &view;
        const FpStatus st = runStage(a, run);
        if (st != FpOk) return st;
        if (!stripOfOneAxis) fillOutside(view.rect);
        return FpOk;
    }

    if (!work) return FpBadWorkPicture;
    // One step per pass: with 3 stages, both axes repeated and one axis in the final stage, that
    // is 2 * 2 + 1 = 5.
    FpStartProgressSteps(thread->progress, (k - 1) * resampledAxes(g.repeated) + resampledAxes(g.final), run);
    PSFPicture current;
    if (!FpCopyPicture(source, &current)) return FpBadSourcePicture;
    const int32_t h = T / 2;
    current.rect = widenIntoMargin(current, h);
    PSFRect tracked{0, 0, source->width, source->height};
    bool currentInWork = false, currentAtEnd = false, nextFromEnd = false;
    PSFPicture mid, result;
    for (int32_t run_ = 0; run_ < k - 1; ++run_) {
        const PSFRect R = FpMapRectThroughStage(g.repeated, current.rect);
        FpStatus st;
        // A two-pass stage puts mid at the start and its result at the end. The result may cover
        // current, as the first pass has finished reading it by then, but mid may meet neither of
        // them.
        if (m == FpScaleMode::Whole && FpResamplesBothAxes(g.repeated)) {
            PSFRect buffer, midRect;
            st = FpPictureBufferRect(current, m, T, buffer);
            if (st == FpOk) st = FpMidRect(g.repeated, buffer, R, true, midRect);
            if (st == FpOk) st = FpCarveWorkPicture(false, midRect, *work, mid);
            if (st == FpOk) st = FpCarveWorkPicture(true, R, *work, result);
            if (st != FpOk) return st;
            if (static_cast<uint8_t*>(result.planes[0].data) < planeEnd(mid.planes[0])) return FpBadWorkPicture;
            if (currentInWork && overlaps(mid, current)) return FpBadWorkPicture;
            currentAtEnd = true;
        } else {
            // A single pass reads current while it writes result, so results alternate between the
            // two ends.
            st = FpCarveWorkPicture(nextFromEnd, R, *work, result);
            if (st != FpOk) return st;
            if (currentInWork && overlaps(result, current)) return FpBadWorkPicture;
            currentAtEnd = nextFromEnd;
            nextFromEnd = !nextFromEnd;
        }
        a.stage = &g.repeated;
        a.source = &current;
        a.intermediate = &mid;
        a.destination = &result;
        st = runStage(a, run);
        if (st != FpOk) return st;
        current = result;
        currentInWork = true;
        // tracked carries the full picture's extent through the stages as the border that
        // FpTrimStageResult leaves uncut; its right and bottom come from the result's own size.
        tracked = FpMapRectThroughStage(g.repeated, tracked);
        tracked.x1 = current.width;
        tracked.y1 = current.height;
        FpTrimStageResult(mode, h, tracked, current.rect);
    }
    FpCorners c = FpCornersOf(current.rect);
    FpMapCornersThroughStage(g.final, c);
    PSFRect B;
    FpOuterBoundingRect(&c, &B);
    const PSFPicture view = viewOf(B, *destination, Db);
    if (m == FpScaleMode::Whole && FpResamplesBothAxes(g.final)) {
        PSFRect buffer, midRect;
        FpStatus st = FpPictureBufferRect(current, m, T, buffer);
        if (st == FpOk) st = FpMidRect(g.final, buffer, view.rect, true, midRect);
        // mid goes to the end that current does not occupy, because the first pass reads current
        // while writing mid.
        if (st == FpOk) st = FpCarveWorkPicture(!currentAtEnd, midRect, *work, mid);
        // A failed carve is let through for an empty view, since runStage then runs no pass and
        // mid stays unused.
        if (st != FpOk && !emptyRect(view.rect)) return st;
        if (st == FpOk && overlaps(mid, current)) return FpBadWorkPicture;
    }
    a.stage = &g.final;
    a.source = &current;
    a.intermediate = &mid;
    a.destination = &view;
    const FpStatus st = runStage(a, run);
    if (st != FpOk) return st;
    fillOutside(view.rect);
    return FpOk;
}

// Stores geometry and taps in the thread context before the call to FpScaleStrip, which reads both
// from there. Without a shared record the kind stays kSeparableKind. The caller's run record is
// const, so the chosen kind goes into a copy, and what the run changes there does not come back.
FpStatus FpScale(Handle filter, const PSFPicture* source, PSFPicture* work, const PSFPicture* destination,
                 const FpEdgeRecord* edges, const FpRunRecord& run, FpScaleMode mode, FpResampleFunction pass) {
    FpThreadScope thread;
    if (!thread) return FpNoThreadContext;
    FpRestoreGeometry(thread.get(), filter);
    Handle set = 0;
    if (FpFilterKernels(filter, set) != FpHasKernels) return FpNoKernelTable;
    int32_t taps;
    if (FpKernelTaps(set, taps) != FpOk) return FpNoKernelTable;
    thread->taps = taps;
    FpShared* shared = FpSharedRecord();
    uint32_t kind = kSeparableKind;
    if (shared) FpChooseEvalKind(uint32_t(run.evalKind), kind, shared->kinds, taps);
    FpRunRecord copy = run;
    copy.evalKind = int32_t(kind);
    return FpScaleStrip(filter, source, work, destination, edges, copy, mode, pass);
}

} // namespace kestra
