/* The sharpen library: unsharp-mask sharpening of 16-bit three-channel
 * interleaved strips. Statuses are 0 for success. Plain C. */
#ifndef VRELSHARPEN_H
#define VRELSHARPEN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Keeps these functions exported even when the library is built with hidden symbols by default. */
#define VRELSHARPEN_API __attribute__((visibility("default")))

/* Wider than the 16-bit VxFiltStatus, and with another success value: 0 here, 1 there. The two
   must not be compared directly. */
typedef int32_t VrelSharpenStatus;

/* Each status has an explicit number, so adding one does not shift the others. The numbers have
   gaps and are part of the interface for callers already built against it. */
enum {
    VrelSharpenOK = 0,
    VrelSharpenErrNoAttributes = 400,
    VrelSharpenErrStripOutside = 501,
    VrelSharpenErrBadRect = 510,
    VrelSharpenErrPlugInLoad = 703,
    VrelSharpenErrTerminate = 705,
    VrelSharpenErrNoPlugIn = 706,
    VrelSharpenErrSetup = 707,
    VrelSharpenErrNullFilter = 708,
    VrelSharpenErrFlags = 709,
    VrelSharpenErrSizeRects = 710,
    VrelSharpenErrNullPlane = 711,
    VrelSharpenErrNullArgument = 712,
    VrelSharpenErrOtherStrip = 713,
    VrelSharpenErrMode = 714,
    VrelSharpenErrAmount = 715,
    VrelSharpenErrRadius = 716,
    VrelSharpenErrThreshold = 717,
    VrelSharpenErrChannels = 719,
    VrelSharpenErrBits = 720,
    VrelSharpenErrStride = 721,
    VrelSharpenErrStripBegin = 724,
    VrelSharpenErrStripEnd = 725,
    VrelSharpenErrNotSetUp = 727,
    VrelSharpenErrNoSizes = 728,
    VrelSharpenErrException = 729,
    VrelSharpenErrNoLibraryMemory = 730,
    VrelSharpenErrStripRects = 731,
    VrelSharpenErrProcess = 732,
    VrelSharpenErrOpenFilters = 733,
    VrelSharpenErrCancelled = 735,
    VrelSharpenErrReserved = 736
};

/* Bottom and right exclusive. */
typedef struct FilterRect {
    /* The height is bottom - top: a strip with top 16 and bottom 32 has 16 rows, and the strip
       below it starts at top 32. */
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
} FilterRect;

/* Describes the samples without holding them: one set of strides and dimensions applies to all
   three plane pointers. For interleaved 16-bit data the planes point into the same buffer, each 2
   bytes after the one before. */
typedef struct VrelSharpenPlanes {
    int32_t channels;      /* 3 */
    int32_t bitsPerSample; /* 16 */
    /* From one pixel to the next in the same channel: 6 for three packed 16-bit samples. */
    int32_t pixelStride;   /* bytes */
    /* From one row to the next: 100 packed pixels of 6 bytes take 600, and padding at the row's
       end adds to that. */
    int32_t rowStride;     /* bytes */
    int32_t rows;
    int32_t columns;
    void* plane[3];
    void* plane4;
    int32_t reserved[6];
} VrelSharpenPlanes;

/* Both types are left incomplete, so callers can hold only pointers to them and their layout can
   change without rebuilding the callers. */
typedef struct SharpenLibrary SharpenLibrary;
typedef struct SharpenFilter SharpenFilter;

/* The same function type as VxFiltProgressProc, so one callback fits both interfaces without a
   cast. */
typedef short (*VrelSharpenProgressProc)(int percent, void* user);

/* These pointer types suit callers that look the functions up by name at run time. A lookup does
   not check signatures, so each type must change together with its declaration below. */
typedef VrelSharpenStatus (*VrelSharpenInitializeLibraryProc)(int32_t reserved, SharpenLibrary** library);
typedef VrelSharpenStatus (*VrelSharpenTerminateLibraryProc)(SharpenLibrary** library);
/* The last five arguments share one type, so the compiler does not notice when two of them are
   swapped; their order is mode, amount, radius, threshold, flags. */
typedef VrelSharpenStatus (*VrelSharpenCreateSharpenFilterProc)(SharpenLibrary* library, SharpenFilter** filter,
                                                                const FilterRect* image, uint32_t mode, uint32_t amount,
                                                                uint32_t radius, uint32_t threshold, uint32_t flags);
typedef VrelSharpenStatus (*VrelSharpenReleaseFilterProc)(SharpenFilter** filter);
/* The three sizes are results in bytes, each limited to 32 bits. */
typedef VrelSharpenStatus (*VrelSharpenGetBufferSizesProc)(SharpenFilter* filter, const FilterRect* strip,
                                                           uint32_t* inputBytes, uint32_t* workBytes,
                                                           uint32_t* outputBytes);
/* The strip is input only; the source rectangle is written through its pointer. */
typedef VrelSharpenStatus (*VrelSharpenSetStripRectsProc)(SharpenFilter* filter, const FilterRect* strip,
                                                          FilterRect* source);
/* Destination comes before source, and both have the same type, so a swap compiles. Their const
   covers only the descriptor: the plane pointers inside still give write access to the samples. */
typedef VrelSharpenStatus (*VrelSharpenStripProc)(SharpenFilter* filter, void* work, const FilterRect* strip,
                                                  const VrelSharpenPlanes* destination,
                                                  const VrelSharpenPlanes* source);
/* Takes the strip function's arguments in the same order, with the callback and its user pointer
   added at the end. */
typedef VrelSharpenStatus (*VrelSharpenStripWithProgressProc)(SharpenFilter* filter, void* work,
                                                              const FilterRect* strip,
                                                              const VrelSharpenPlanes* destination,
                                                              const VrelSharpenPlanes* source,
                                                              VrelSharpenProgressProc progress, void* user);
/* One type for all three attribute functions. Arguments after the filter are not checked or
   converted to a parameter type: a float arrives as double, a short as int, so callers must pass
   the exact types expected. */
typedef VrelSharpenStatus (*VrelSharpenAttributeProc)(SharpenFilter* filter, ...);

VRELSHARPEN_API VrelSharpenStatus VrelSharpenInitializeLibrary(int32_t reserved, SharpenLibrary** library);
VRELSHARPEN_API VrelSharpenStatus VrelSharpenTerminateLibrary(SharpenLibrary** library);
VRELSHARPEN_API VrelSharpenStatus VrelSharpenCreateSharpenFilter(SharpenLibrary* library, SharpenFilter** filter,
                                                                 const FilterRect* image, uint32_t mode,
                                                                 uint32_t amount, uint32_t radius, uint32_t threshold,
                                                                 uint32_t flags);
VRELSHARPEN_API VrelSharpenStatus VrelSharpenReleaseFilter(SharpenFilter** filter);
VRELSHARPEN_API VrelSharpenStatus VrelSharpenGetBufferSizes(SharpenFilter* filter, const FilterRect* strip,
                                                            uint32_t* inputBytes, uint32_t* workBytes,
                                                            uint32_t* outputBytes);
VRELSHARPEN_API VrelSharpenStatus VrelSharpenSetStripRects(SharpenFilter* filter, const FilterRect* strip,
                                                           FilterRect* source);
VRELSHARPEN_API VrelSharpenStatus VrelSharpenStrip(SharpenFilter* filter, void* work, const FilterRect* strip,
                                                   const VrelSharpenPlanes* destination,
                                                   const VrelSharpenPlanes* source);
VRELSHARPEN_API VrelSharpenStatus VrelSharpenStripWithProgress(SharpenFilter* filter, void* work,
                                                               const FilterRect* strip,
                                                               const VrelSharpenPlanes* destination,
                                                               const VrelSharpenPlanes* source,
                                                               VrelSharpenProgressProc progress, void* user);
VRELSHARPEN_API VrelSharpenStatus VrelSharpenGetAttributeInfo(SharpenFilter* filter, ...);
VRELSHARPEN_API VrelSharpenStatus VrelSharpenGetAttributeValue(SharpenFilter* filter, ...);
VRELSHARPEN_API VrelSharpenStatus VrelSharpenSetAttributeValue(SharpenFilter* filter, ...);

#ifdef __cplusplus
}
#endif

#endif
