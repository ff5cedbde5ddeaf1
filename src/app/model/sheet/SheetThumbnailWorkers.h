#pragma once
// The threads that render a contact sheet's thumbnails, so that the sheet's
// window only ever draws what is ready and never waits for a render.
//
// The window tells the workers which slides want a picture and how far each
// lies from its view (Want, on the window's thread; each call replaces the
// wishes of the one before). A worker takes the nearest wish first, renders
// the slide's image with the settings the wish holds into a picture of its
// own, and hands the picture to the window's thread through the sheet's
// queue. A wish taken back before a worker starts on it is dropped; a picture
// the window no longer wants when it arrives (its slide left, its settings
// changed meanwhile, the sheet closed) is the window's to drop, never to draw.
//
// Renders of one image take turns with the window's own (Image::RenderTurn).
// Wishes hold counted references to their images, so a worker that does not
// answer a stop in time is let go and ends on its own, touching nothing that
// was freed; nothing is killed. The window's key for a slide is a weak
// reference: a worker never keeps a slide, nor frees one.
#include "ImageRendering.h"
#include "NbRect.h"
#include "PictureBitmap.h"
#include "SheetUiQueue.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace NimbalCore {
class ColorEngine;
}

class SheetThumbnailWorkers {
public:
    struct Wish {
        // The window's slide: its key, and whether it still lives.
        const void* key = nullptr;
        std::weak_ptr<void> slide;
        // The image and the settings to render it with.
        NimbalCore::ImageRendering rendering{NimbalCore::ImageRef(), NimbalCore::ImageProcessParam()};
        // Rows from the view (0: in sight); the nearest come first, and of
        // those the first given.
        int distance = 0;
        // The slide's last picture failed and the user was told: a failure
        // again is not told again.
        bool toldBefore = false;
    };
    struct Picture {
        const void* key = nullptr;
        std::weak_ptr<void> slide;
        // The settings it was rendered with.
        NimbalCore::ImageProcessParam params;
        // The pixels; null when the render failed.
        std::shared_ptr<PictureBitmap> pixels;
        bool failed = false;
        // The image cannot deliver pixels: no render is to be tried again.
        bool noImageData = false;
        // A failure the user is to be told of, once.
        bool tell = false;
        // The image's thumbnail bounds and scale, as the render left them.
        NimbalCore::NbRect bounds;
        float scale = 1.0f;
    };
    // Runs on the window's thread, in the order the pictures were made.
    using Deliver = std::function<void(Picture)>;

    // threads: how many workers; they start with the first wish, at a
    // priority below the window's thread.
    SheetThumbnailWorkers(std::shared_ptr<SheetUiQueue> queue, unsigned threads = DefaultThreads());
    // Stops without waiting.
    ~SheetThumbnailWorkers();
    SheetThumbnailWorkers(const SheetThumbnailWorkers&) = delete;
    SheetThumbnailWorkers& operator=(const SheetThumbnailWorkers&) = delete;

    // The window's thread: where the pictures go (empty: nowhere, and what
    // is on its way is dropped).
    void SetDeliver(Deliver deliver);
    // The window's wishes now. A wish for a slide whose picture is under way
    // with the same settings is left to that render.
    void Want(std::vector<Wish> wishes);
    // Wishes not yet taken, and renders under way.
    size_t Pending() const;

    // Tells the workers to stop (the wishes go) and waits up to wait for
    // them. True when all had ended; false when some were let go still
    // rendering. No wish is taken afterwards.
    bool Stop(std::chrono::milliseconds wait);

    // One a processor the process may use: a folder's thumbnails are many
    // small renders, each rendered on its worker alone (its loops do not
    // spread over the worker pool, whose threads run at the window's
    // priority), so the workers together take every processor and leave
    // the window's thread first call on each.
    static unsigned DefaultThreads();

private:
    struct State;
    static void Run(std::shared_ptr<State> state, NimbalCore::ColorEngine* engine);
    static void Render(const Wish& wish, Picture& picture);
    void StartThreads();

    std::shared_ptr<State> state_;
    unsigned threadCount_;
    std::vector<std::thread> threads_;
};
