/* Camera records of the Vq camera interface and the camera calls.
 * Plain C, fixed-width fields in their fixed order. Paths use '/'. */
#ifndef LUMORA_VQ_CAMERA_H
#define LUMORA_VQ_CAMERA_H

#include <stdint.h>
#include "VqApi.h"
#include "VqStatus.h"
#include "VqImage.h"

/* Declares the C calls that work on a camera and its pictures, with the two records they share.
   The caller fills a CameraRecord and passes it to nearly every call; a picture is then picked by
   index, by name or by both, or through the ImageInfoRecord that an open call takes. Opening a
   file by path and closing an image need no camera record. */
VQ_BEGIN_DECLS

#define VQ_CAMERA_TYPE_RENAMABLE 4u
#define VQ_CAMERA_KIND_FOLDER 2
#define VQ_CAMERA_KIND_FILE 3

/* Names a camera; the camera keeps its own copy. */
typedef struct CameraRecord {
    /* The unused arrays hold the later fields in place: cameraKind lies at byte 164, folder at 168
       and cameraId at 476, 480 bytes in all. Removing or resizing one breaks callers already
       built. */
    uint32_t cameraType;
    uint8_t unused1[160];
    int32_t cameraKind;
    /* The terminator is counted, which leaves 259 bytes for the path itself. */
    char folder[VQ_PATH_BYTES];
    uint8_t unused2[48];
    int32_t cameraId;
} CameraRecord;

/* What VqPollImages reports about a folder camera's list. */
typedef struct VqPollRecord {
    /* Ten 32-bit words, with changed at byte 24. */
    int32_t imageCount;
    int32_t unused1[5];
    int32_t changed;
    int32_t unused2[3];
} VqPollRecord;

VQ_API VqStatus VqOpenImage(CameraRecord* camera, int32_t index, const char* name, ImageInfoRecord* info);
VQ_API VqStatus VqOpenImageFile(const char* path, ImageInfoRecord* info);
/* Takes no camera, so the record alone has to identify the image; pass the one used to open it. */
VQ_API VqStatus VqCloseImage(ImageInfoRecord* info);
VQ_API VqStatus VqRenameImage(CameraRecord* camera, ImageInfoRecord* info, int32_t index, const char* name,
                              const char* newName, uint32_t flag);

VQ_API VqStatus VqPollImages(CameraRecord* camera, VqPollRecord* poll);
VQ_API VqStatus VqFormatCameraDisk(CameraRecord* camera);
VQ_API VqStatus VqFormatCameraDiskWithProgressCB(CameraRecord* camera, void* progress);
VQ_API VqStatus VqRecoverCameraDisk(CameraRecord* camera);
VQ_API VqStatus VqCaptureImage(CameraRecord* camera);
VQ_API VqStatus VqDeleteImage(CameraRecord* camera, int32_t index, const char* name);
VQ_API VqStatus VqCopyImageToFolder(CameraRecord* camera, int32_t index, const VqPathRecord* destination,
                                    const char* newName, int32_t overwrite);
/* The progress argument is an untyped pointer, so the compiler accepts a wrong record here without
   a warning. */
VQ_API VqStatus VqCopyImageToFolderWithProgressCB(CameraRecord* camera, int32_t index, const VqPathRecord* destination,
                                                  const char* newName, int32_t overwrite, void* progress);
/* The compiler cannot check arguments passed through the ellipsis: small integers arrive as int,
   float as double, and a null pointer needs a cast. */
VQ_API VqStatus VqGetDirEntries(CameraRecord* camera, ...);
VQ_API VqStatus VqGetWorkingDir(CameraRecord* camera, ...);
VQ_API VqStatus VqSetWorkingDir(CameraRecord* camera, ...);
/* The path record travels by value, all 260 bytes of it, whereas the copy calls above take a
   pointer. */
VQ_API VqStatus VqLoadFirmware(CameraRecord* camera, VqPathRecord path, uint32_t word);
VQ_API VqStatus VqLoadImageFile(CameraRecord* camera, VqPathRecord path, uint32_t word);
VQ_API VqStatus VqBackUpFileToFolder(CameraRecord* camera, uint32_t word, VqPathRecord path);
VQ_API VqStatus VqGetImageName(CameraRecord* camera, int32_t index, char* out);
VQ_API VqStatus VqGetPropertyList(CameraRecord* camera, void* a, void* b);
VQ_API VqStatus VqGetProperty(CameraRecord* camera, uint32_t property, void* a, void* b);
VQ_API VqStatus VqSetProperty(CameraRecord* camera, uint32_t property, void* a, void* b);
VQ_API VqStatus VqFindFirstProperty(CameraRecord* camera, void* out);
VQ_API VqStatus VqFindNextProperty(CameraRecord* camera, void* out);
VQ_API VqStatus VqGetPropertyStructByName(CameraRecord* camera, void* record);
VQ_API VqStatus VqGetFolderList(CameraRecord* camera, void* a, void* b, void* c);
VQ_API VqStatus VqFindFirstFolder(CameraRecord* camera, void* a, void* b);
VQ_API VqStatus VqFindNextFolder(CameraRecord* camera, void* a);
VQ_API VqStatus VqModifyFolder(CameraRecord* camera, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5,
                               uint32_t w6);

/* A declaration placed after this line would lose its C linkage in C++ programs, which would then
   look for a different symbol. */
VQ_END_DECLS

#endif
