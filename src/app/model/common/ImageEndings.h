#pragma once
// The thread where the images the window's thread lets go end. An image's
// end closes its file (and the camera interface's or a driver's hold on
// it), which waits for as long as the file's source holds: a share that
// stopped answering would hold the window with it. The window's thread
// hands such an image over and goes on; an image let go on any other
// thread ends there, as it always did.
#include <chrono>

namespace NimbalCore {
class ColorEngine;
}

namespace ImageEndings {

// From now on the images the calling thread (the window's) lets go end on
// the endings' thread, which uses the colour engine as every thread of
// the program's does. Called once the core is made.
void Install(NimbalCore::ColorEngine* engine);

// Takes the ender back (images let go from now on end where they are) and
// waits up to bound for those handed over to end. False when one is still
// ending then: its source holds, and what it ends with (the image pool,
// the drivers, the colour engine) must stay as it is until the process
// ends.
bool Finish(std::chrono::milliseconds bound);

} // namespace ImageEndings
