/*
 * Filters a picture line by line with a kernel of T taps, which a control picture may choose for
 * each sample. Every line starts by filling a ring with the first T - 1 samples of its window;
 * each output sample then adds one more, forms a wrapping 32-bit sum, rounds and clamps it. A
 * reference picture, when given, can damp small changes and be mixed in. All line pointers advance
 * together, and a progress callback can end the pass between lines.
 */
#include "FpConvolvePass.h"

#include "FpPictures.h"

#include <IntOps.h>

#include <cstdlib>

namespace kestra {

namespace {

int32_t readSample(const uint8_t* p, int32_t bits) {
    if (bits <= 8) return *p;
    uint16_t v;
    __builtin_memcpy(&v, p, 2);
    return v;
}

void writeSample(uint8_t* p, int32_t bits, int32_t v) {
    if (bits <= 8) {
        *p = uint8_t(v);
        return;
    }
    const uint16_t w = uint16_t(v);
    __builtin_memcpy(p, &w, 2);
}

} // namespace

FpStatus FpConvolvePassReference(const FpPassArgs& a) {
    const int32_t bi = FpSampleBits(a.input->sampleType), bo = FpSampleBits(a.output->sampleType);
    // The shift removes the kernel's fraction and the difference in depth at once: 16-bit input,
    // 8-bit output and 14 fraction bits give s = 22 and a rounding term of 1 << 21.
    const int32_t s = bi - bo + a.fractionBits;
    const int32_t round = s >= 1 ? lumora::shl32(1, unsigned(s - 1)) : 0;
    const unsigned shift = s >= 1 ? unsigned(s) : 0;
    const int32_t M = (1 << bo) - 1;
    const int32_t T = a.taps, h = (T - 1) / 2;

    const PSFRect valid = FpOrientedRect(a.inputValid, a.inputFlag), start = FpOrientedRect(a.inputStart, a.inputFlag);
    const PSFRect lines = FpOrientedRect(a.outputLines, a.outputFlag),
                  samples = FpOrientedRect(a.outputSamples, a.outputFlag);
    const FpPassSteps in = FpOrientedSteps(*a.input, a.inputFlag), out = FpOrientedSteps(*a.output, a.outputFlag);

    int32_t bc = 0;
    FpPassSteps cs{0, 0};
    const uint8_t* controlLine = nullptr;
    if (a.control) {
        bc = FpSampleBits(a.control->sampleType);
        cs = FpOrientedSteps(*a.control, a.controlFlag);
        const PSFRect buf = FpOrientedRect(a.controlBuffer, a.controlFlag),
                      st = FpOrientedRect(a.controlStart, a.controlFlag);
        controlLine = static_cast<const uint8_t*>(a.control->data) + int64_t(st.y0 - buf.y0) * cs.outer +
                      int64_t(st.x0 - buf.x0) * cs.inner;
    }
    FpPassSteps rs{0, 0};
    const uint8_t* referenceLine = nullptr;
    if (a.reference) {
        // The reference is read at the output's depth, so the types must match; the refusal comes
        // before any output is written.
        if (a.reference->sampleType != a.output->sampleType) return FpReferenceType;
        rs = FpOrientedSteps(*a.reference, a.outputFlag);
        const PSFRect buf = FpOrientedRect(a.referenceBuffer, a.outputFlag),
                      st = FpOrientedRect(a.referenceStart, a.outputFlag);
        referenceLine = static_cast<const uint8_t*>(a.reference->data) + int64_t(st.y0 - buf.y0) * rs.outer +
                        int64_t(st.x0 - buf.x0) * rs.inner;
    }
    // The threshold counts in 8-bit units: 10 makes twoT 20 at 8 bits and 320 at 12.
    const int64_t twoT = 2 * (int64_t(a.threshold) << (bo - 8));
    const int32_t pairRound = a.fractionBits >= 1 ? 1 << (a.fractionBits - 1) : 0;

    const int32_t L = lines.y1 - lines.y0;
    int32_t n = int32_t(22.0 - L * 0.002);
    n = n < 1 ? 1 : (n > 25 ? 25 : n);
    const int32_t every = int32_t((int64_t(n) * L) / 100);
    int32_t countdown = every;

    const uint8_t* inLine = static_cast<const uint8_t*>(a.input->data);
    uint8_t* outLine = static_cast<uint8_t*>(a.output->data);
    const int32_t count = samples.x1 - samples.x0;
    for (int32_t y = lines.y0; y < lines.y1; ++y) {
        // Positions outside the valid range repeat these two samples. inLine points at valid.x0,
        // so the range must hold at least one sample.
        const int32_t first = readSample(inLine, bi);
        const int32_t last = readSample(inLine + int64_t(valid.x1 - valid.x0 - 1) * in.inner, bi);
        const int32_t p = start.x0 - h;
        auto S = [&](int64_t q) {
            if (q < valid.x0) return first;
            if (q >= valid.x1) return last;
            return readSample(inLine + (q - valid.x0) * in.inner, bi);
        };
        for (int32_t k = 0; k < T - 1; ++k) a.ring[k] = S(int64_t(p) + k);
        int32_t r = T == 1 ? 0 : T - 1;
        const uint8_t* c = controlLine;
        const uint8_t* u = referenceLine;
        uint8_t* o = outLine;
        for (int32_t j = 0; j < count; ++j) {
            a.ring[r] = S(int64_t(p) + T - 1 + j);
            if (++r > T - 1) r = 0;
            int32_t value = 0;
            if (c) {
                // Deeper control samples drop to 8 bits to index the kernels: 4095 at 12 bits
                // gives 255.
                value = bc <= 8 ? *c : (readSample(c, 16) >> (bc - 8));
                c += cs.inner;
            }
            const int32_t* K = a.kernels[c ? value : 0];
            int32_t acc = round;
            // r now marks the oldest sample, which takes K[0]; the slots before it hold newer ones
            // and read K at negative indices. With T = 3 and r = 1 the slots take K[-1], K[0] and
            // K[1], so the taps must also stand in front of K, with K[-1] equal to K[2].
            for (int32_t k = 0; k < T; ++k) acc = lumora::wrapAdd32(acc, lumora::wrapMul32(a.ring[k], K[k - r]));
            int32_t v = lumora::asr32(acc, shift);
            v = v < 0 ? 0 : (v > M ? M : v);
            if (u) {
                const int32_t ref = readSample(u, bo);
                u += rs.inner;
                // Below twoT a change shrinks in proportion to its size, and at twoT it would pass
                // whole, so there is no jump: twoT 20, ref 100 and v 110 give 105.
                if (twoT > 0) {
                    const int64_t d = v - ref;
                    // The product is formed in 64 bits: on 16-bit planes with
                    // a high threshold it does not fit 32.
                    if (std::llabs(d) < twoT) v = int32_t(ref + (std::llabs(d) * d) / twoT);
                }
                if (a.pairs) {
                    const int32_t* pr = a.pairs[c ? value : 0];
                    const int32_t mix = lumora::wrapAdd32(
                        lumora::wrapAdd32(lumora::wrapMul32(pr[0], v), lumora::wrapMul32(pr[1], ref)), pairRound);
                    v = lumora::asr32(mix, unsigned(a.fractionBits));
                    v = v < 0 ? 0 : (v > M ? M : v);
                }
            }
            writeSample(o, bo, v);
            o += out.inner;
        }
        if (countdown < 0) {
            const FpStatus st =
                a.progress ? a.progress(int32_t((int64_t(y - lines.y0) * 100) / L), a.progressContext) : FpOk;
            countdown = every;
            if (st != FpOk) return st;
        } else {
            --countdown;
        }
        inLine += in.outer;
        outLine += out.outer;
        if (controlLine) controlLine += cs.outer;
        if (referenceLine) referenceLine += rs.outer;
    }
    return FpOk;
}

} // namespace kestra
