/* A C program that uses Kestra as an outside program would: it includes only
 * the public header, loads libKestra.so with dlopen and binds every call by
 * name. Answers 0 when every check holds. */
#include "Kestra.h"

#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Runs one pass over the library in a fixed order: names are bound first, then callers, info,
   error texts and evaluation types are checked, and last a filter loaded by the second caller is
   handed to a thread that never attached. A failed check adds to the shared count and the run goes
   on, so one run reports as much as it can. Only a library that does not open, or a name that is
   not found, ends the run early, because the later calls go through those pointers. */
static int failures = 0;

/* The do/while wrapper makes the macro a single statement, so it can stand unbraced under the for
   and if lines below. The condition text is printed as written. */
#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                                   \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)

/* The array size and the loop in main both say 35. A name added or dropped must change both,
   because an entry left out of the initializer would be a null pointer handed to dlsym. */
static const char* const kNames[35] = {"PSFInitialize",
                                       "PSFInitializeEx",
                                       "PSFTerminate",
                                       "PSFInitThread",
                                       "PSFTermThread",
                                       "PSFSetEvalType",
                                       "PSFGetInfo",
                                       "PSFGetErrorText",
                                       "PSFLoadFilter",
                                       "PSFLoadFilterFromBuffer",
                                       "PSFLoadFilterFromDB",
                                       "PSFStoreFilter",
                                       "PSFStoreFilterToBuffer",
                                       "PSFStoreFilterToDB",
                                       "PSFGetBufferSize",
                                       "PSFCreateFilterFromData",
                                       "PSFGetFilterData",
                                       "PSFScaleSharpeningFilter",
                                       "PSFResetKernelSize",
                                       "PSFComposeFilters",
                                       "PSFFreeFilter",
                                       "PSFGetCallerIdFromFilter",
                                       "PSFGetFilterAttribute",
                                       "PSFSetFilterAttribute",
                                       "PSFSharpenSetup",
                                       "PSFSharpenSetupT",
                                       "PSFAffineSetup",
                                       "PSFScaleSetup",
                                       "PSFRectangles",
                                       "PSFStripBegin",
                                       "PSFStripEnd",
                                       "PSFSharpen",
                                       "PSFScale",
                                       "PSFAllocPicture",
                                       "PSFFreePicture"};

/* dlsym returns an untyped address, so the compiler cannot compare these signatures with the
   header. A changed prototype has to be carried over here by hand. */
static PSFStatus (*pInitialize)(PSFCaller*);
static PSFStatus (*pTerminate)(PSFCaller);
static PSFStatus (*pTermThread)(PSFCaller);
static PSFStatus (*pSetEvalType)(PSFCaller, int32_t);
static PSFStatus (*pGetInfo)(PSFInfo*, void*);
static PSFStatus (*pGetErrorText)(PSFStatus, int32_t, char*);
static PSFStatus (*pLoadFromBuffer)(PSFCaller, const void*, uint32_t, PSFFilter*);
static PSFStatus (*pFreeFilter)(PSFFilter);
static PSFStatus (*pSetAttribute)(PSFFilter, int32_t, const PSFAttributeValue*);
static void* (*pLockBuffer)(uint32_t);
static void (*pUnlockBuffer)(uint32_t);

/* Writes by shifting the value, so the result does not depend on the byte order of the machine:
   0x30000 becomes 00 00 03 00 with big 0 and 00 03 00 00 with big 1. */
static void put32(unsigned char* p, uint32_t v, int big) {
    for (int i = 0; i < 4; ++i) p[big ? 3 - i : i] = (unsigned char)(v >> (8 * i));
}

/* A one-level, one-variant, one-tap filter, written from the stored layout. */
static size_t smallFilter(unsigned char* out) {
    /* 16 characters and the NUL make 17 bytes, so the kernel block starts at 500 + 17 = 517 and
       the whole filter takes 517 + 54 = 571 bytes. */
    static const char text[] = "30000=0\n30004=1\n";
    /* The caller's buffer must hold 600 bytes. Header fields not written below stay zero. */
    memset(out, 0, 600);
    put32(out + 0, 0x66696C74, 0);
    put32(out + 4, 2, 0);
    put32(out + 8, sizeof text, 0); /* with its NUL */
    put32(out + 20, 0x30000, 0);
    memcpy(out + 500, text, sizeof text);
    unsigned char* k = out + 500 + sizeof text;
    /* These words are big-endian, unlike the header words above. 13 of them fill bytes 0 to 51,
       and the single two-byte sample follows at 52. */
    const uint32_t fields[13] = {48, 1, 1, 1, 2, 9, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 13; ++i) put32(k + 4 * i, fields[i], 1);
    /* Overwrites the eighth word (7 * 4 = 28), so it has to come after the loop. */
    memcpy(k + 28, "kf\0\0", 4);
    k[52] = 0x02; /* 512 */
    k[53] = 0x00;
    return 500 + sizeof text + 54;
}

/* Looks behind the handle: it locks the caller's record and copies two words out before unlocking,
   since the pointer is not to be used afterwards. A failed lock or a wrong first word gives 0,
   which cannot be mistaken for the expected 1 or 2. */
static uint32_t callerNumber(PSFCaller caller) {
    const uint32_t* record = pLockBuffer(caller);
    if (!record) return 0;
    const uint32_t magic = record[0], number = record[2];
    pUnlockBuffer(caller);
    return magic == 0x70734964 ? number : 0;
}

/* Main fills in the filter and the thread fills in the two statuses. Main reads them only after
   the join, so no lock is needed. */
struct ThreadAnswers {
    PSFFilter filter;
    PSFStatus termThread;
    PSFStatus setAttribute;
};

/* Records its results instead of using CHECK, which keeps the failure count in the main thread
   alone. It makes no attaching call first, which is the condition under test. */
static void* unattachedThread(void* arg) {
    struct ThreadAnswers* a = arg;
    a->termThread = pTermThread(0);
    PSFAttributeValue v;
    memset(&v, 0, sizeof v);
    v.type = PSFAttrTypeString;
    strcpy(v.value.text, "from another thread");
    a->setAttribute = pSetAttribute(a->filter, PSFAttrDescription, &v);
    return NULL;
}

int main(void) {
    const char* dir = getenv("LUMORA_PROGRAM_DIR");
    char path[4096];
    snprintf(path, sizeof path, "%s/libKestra.so", dir ? dir : ".");
    /* RTLD_NOW makes an unresolved function fail here instead of at its first call, and RTLD_LOCAL
       keeps the library's names out of the global scope, so they are reached through this handle. */
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    /* Goes through the whole list before giving up, so that all missing names are printed at once. */
    for (int i = 0; i < 35; ++i)
        if (!dlsym(lib, kNames[i])) {
            fprintf(stderr, "missing %s\n", kNames[i]);
            ++failures;
        }
    *(void**)&pInitialize = dlsym(lib, "PSFInitialize");
    *(void**)&pTerminate = dlsym(lib, "PSFTerminate");
    *(void**)&pTermThread = dlsym(lib, "PSFTermThread");
    *(void**)&pSetEvalType = dlsym(lib, "PSFSetEvalType");
    *(void**)&pGetInfo = dlsym(lib, "PSFGetInfo");
    *(void**)&pGetErrorText = dlsym(lib, "PSFGetErrorText");
    *(void**)&pLoadFromBuffer = dlsym(lib, "PSFLoadFilterFromBuffer");
    *(void**)&pFreeFilter = dlsym(lib, "PSFFreeFilter");
    *(void**)&pSetAttribute = dlsym(lib, "PSFSetFilterAttribute");
    /* The caller records are buffers of the colour library that Kestra links. */
    void* cms = dlopen("libORVEXCMS.so", RTLD_NOW | RTLD_NOLOAD);
    /* RTLD_NOLOAD gives a handle only if the library is already in the process. The lock calls
       therefore reach the same instance that made the caller records, not a fresh one. */
    CHECK(cms != NULL);
    if (!cms || failures) return 1;
    *(void**)&pLockBuffer = dlsym(cms, "lockBuffer");
    *(void**)&pUnlockBuffer = dlsym(cms, "unlockBuffer");
    /* Nothing but the library's own names leaves it. */
    CHECK(dlsym(lib, "FpInitialize") == NULL);
    /* dlsym on a handle also searches the library's dependencies, so these names must be absent
       there too. */
    CHECK(dlsym(lib, "_ZN6kestra12PsfMapStatusEi") == NULL);

    PSFCaller first = 0, second = 0;
    CHECK(pInitialize(&first) == PSFSuccess);
    CHECK(pInitialize(&second) == PSFSuccess);
    CHECK(first != 0 && second != 0 && first != second);
    /* Numbers follow the order of initialization starting at 1, so no other caller may be made
       earlier in this process. */
    CHECK(callerNumber(first) == 1);
    CHECK(callerNumber(second) == 2);
    CHECK(pTerminate(0) == PSFErrBadCaller);

    PSFInfo info;
    /* The non-zero fill shows what the call writes: evalKinds must be set to 0 by the library,
       while the reserved entries must keep 0xAB. */
    memset(&info, 0xAB, sizeof info);
    CHECK(pGetInfo(&info, NULL) == PSFSuccess);
    CHECK(strcmp(info.apiVersion, "3.1") == 0);
    CHECK(strcmp(info.processorVersion, "2.0.007") == 0);
    CHECK(info.evalKinds == 0);
    for (int i = 0; i < 6; ++i) CHECK(info.reserved[i] == 0xAB);

    char text[256];
    /* With room for 2 bytes the text is cut to one character and its NUL, and the status reports
       the short buffer. */
    CHECK(pGetErrorText(1025, 2, text) == PSFErrBufferSize);
    CHECK(strcmp(text, "P") == 0);
    CHECK(pGetErrorText(1025, 256, text) == PSFSuccess);
    CHECK(strcmp(text, "PSFAPI Status: one or more of the arguments is out of range.") == 0);
    CHECK(pGetErrorText(161, 256, text) == PSFSuccess);
    CHECK(strcmp(text, "PSFAPI Status: 161") == 0);
    {
        /* Covers the general statuses and the numbers on both sides of the error range. Whole
           strings are compared, so punctuation counts. */
        static const struct {
            PSFStatus status;
            const char* text;
        } texts[] = {{-1, "PSFAPI Status: Operation Failed."},
                     {0, "PSFAPI Status: The operation is in progress."},
                     {1, "PSFAPI Status: Operation completed successfully."},
                     {1037, "PSFAPI Status: The filter has not been initailzed."},
                     {1051, "PSFAPI Status: The sample type of all the images must be the same."},
                     /* numbers next to the error range have no text of their own */
                     {1024, "PSFAPI Status: 1024"},
                     {1052, "PSFAPI Status: 1052"},
                     {1021, "PSFAPI Status: 1021"}};
        for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
            CHECK(pGetErrorText(texts[i].status, 256, text) == PSFSuccess);
            /* Prints the text received, which a plain CHECK would not show. */
            if (strcmp(text, texts[i].text) != 0) {
                fprintf(stderr, "status %d: \"%s\"\n", texts[i].status, text);
                ++failures;
            }
        }
        /* The 1027 text names no brand. */
        CHECK(pGetErrorText(1027, 256, text) == PSFSuccess);
        /* The prefix "PSFAPI Status: " is 15 characters long, so something must follow it. */
        CHECK(strlen(text) > 15);
    }

    CHECK(pSetEvalType(first, 0) == PSFSuccess);
    CHECK(pSetEvalType(first, 5) == PSFSuccess);
    /* Of the types 0 to 6 only 0 and 5 are accepted. */
    for (int type = 1; type <= 6; ++type)
        if (type != 5) CHECK(pSetEvalType(first, type) == PSFErrArgumentOutOfRange);

    /* The processor outlives the end of the first caller. */
    CHECK(pTerminate(first) == PSFSuccess);
    /* The ended caller is refused while the second still works, so from here on everything uses
       the second. */
    CHECK(pSetEvalType(first, 5) == PSFErrBadCaller);
    CHECK(pSetEvalType(second, 5) == PSFSuccess);
    unsigned char buffer[600];
    const size_t size = smallFilter(buffer);
    struct ThreadAnswers answers = {0, 0, 0};
    CHECK(pLoadFromBuffer(second, buffer, (uint32_t)size, &answers.filter) == PSFSuccess);

    /* A thread that never attached. */
    pthread_t thread;
    /* The thread gets a pointer into main's stack frame, which stays valid because main joins
       before going on. */
    CHECK(pthread_create(&thread, NULL, unattachedThread, &answers) == 0);
    pthread_join(thread, NULL);
    CHECK(answers.termThread == PSFErrProcessorComponent);
    CHECK(answers.setAttribute == PSFErrNoThreadMemory);

    /* The filter is freed before its caller ends. */
    CHECK(pFreeFilter(answers.filter) == PSFSuccess);
    CHECK(pTerminate(second) == PSFSuccess);
    CHECK(pTerminate(second) == PSFErrBadCaller);
    /* The bound pointers are dead after this, so it follows the last call. */
    dlclose(lib);
    if (failures) fprintf(stderr, "%d checks failed\n", failures);
    /* Answers 1 instead of the count, because an exit status keeps only 8 bits and 256 failures
       would read as 0. */
    return failures ? 1 : 0;
}
