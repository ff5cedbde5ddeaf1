/*
 * Adds a quarter turn to the rotation stored in each image's processing parameters, through the
 * shared command runner.
 */
#include "RotateCommand.h"

#include "Image.h"
#include "ImageCommandRun.h"
#include "StringIds.h"

float RotateCommand::Turned(float rotation, bool clockwise) {
    const int degrees = int(rotation);
    // Counterclockwise adds 270 instead of subtracting 90, so 0 becomes 270. The second wrap
    // handles negative rotations: -180 clockwise gives -90, then 270.
    return float(((degrees + (clockwise ? 90 : 270)) % 360 + 360) % 360);
}

void RotateCommand::Run(ImageCommandDocument& document, bool clockwise) {
    ImageCommandRun::Run(
        document, IDS_UNDO_ROTATE, IDS_REDO_ROTATE,
        [clockwise](NimbalCore::Image&, NimbalCore::ImageProcessParam& p) {
            p.rotation = Turned(p.rotation, clockwise);
            return ImageCommandRun::Outcome::kApply;
        },
        ImageCommandRun::Step::kClosedBeforeChange);
}
