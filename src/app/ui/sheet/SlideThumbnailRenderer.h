#pragma once
// Renders the sheet's thumbnails away from the user-interface thread, so
// that a paint never waits for one: a slide coming into sight asks for its
// picture and paints its mount meanwhile; the picture is rendered here on
// the process's worker pool and the slide hears of it on the user-interface
// thread (posted, never waited for). The newest asks go first: the slides in
// sight before those that scrolled away. One render per slide at a time; a
// slide that leaves, or a sheet that closes, takes back its ask and waits
// for a render already under way, so no render outlives the picture it
// writes.
#include "ImageRendering.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

class CPictureView;

class SlideThumbnailRenderer {
public:
    // How a render ended, as the slide's flags take it.
    struct Result {
        bool failed = false;
        bool noImageData = false;
        // A failure the user is to be told of (the picture kept it).
        bool unreported = false;
    };
    struct Job {
        // Whose render it is: one at a time per key.
        const void* key = nullptr;
        // Written by the render alone until done runs: the owner does not
        // touch it meanwhile.
        CPictureView* picture = nullptr;
        // A copy: the slide's own may change while the render runs.
        NimbalCore::ImageRendering rendering{NimbalCore::ImageRef(), NimbalCore::ImageProcessParam()};
        // Runs on the user-interface thread once the render is over.
        std::function<void(const Result&)> done;
    };
    using Post = std::function<void(std::function<void()>)>;

    // post: hands a task to the user-interface thread.
    explicit SlideThumbnailRenderer(Post post);
    ~SlideThumbnailRenderer();
    SlideThumbnailRenderer(const SlideThumbnailRenderer&) = delete;
    SlideThumbnailRenderer& operator=(const SlideThumbnailRenderer&) = delete;

    // The jobs go before every job waiting, in the order given; a job
    // waiting for the same key is replaced.
    void Want(std::vector<Job> jobs);
    // The key's waiting job goes; a render of it under way is waited for.
    // The result of a render that ended and was not delivered yet comes
    // back (its done, posted, is then the caller's to ignore).
    std::optional<Result> Forget(const void* key);
    // The key's done ran: its result is no longer kept for Forget.
    void Delivered(const void* key);
    // Nothing waits any more and no render runs.
    void Stop();

    // The thumbnail render every slide's picture goes through, here or on
    // the user-interface thread (a print).
    static Result Render(CPictureView& picture, const NimbalCore::ImageRendering& rendering, bool deferFailure);
    // Called before each of those renders, on the thread that renders
    // (tests hold a render there, count where renders run, or fail one by
    // throwing, which counts as the render's failure).
    static void SetBeforeRender(std::function<void()> hook);

private:
    void Main();

    Post post_;
    std::mutex mutex_;
    std::condition_variable wake_, settled_;
    std::deque<Job> waiting_;
    std::set<const void*> running_;
    std::map<const void*, Result> finished_;
    std::thread thread_;
    bool stopping_ = false;
};
