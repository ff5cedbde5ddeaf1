/*
 * Renders thumbnails in batches: a background thread takes jobs from the front of a queue and
 * spreads them over the shared worker pool, and each outcome is handed to post_. Under mutex_ a
 * key moves from waiting_ through running_ to finished_, where its result stays until Delivered,
 * Forget or a new Want for that key removes it. Once Stop has run, Want drops what it is given.
 */
#include "SlideThumbnailRenderer.h"

#include "CPictureView.h"
#include "NbErrorCodes.h"
#include "WorkerPool.h"
#include "YlmErrp.h"

#include <algorithm>

namespace {

std::mutex& HookLock() {
    static std::mutex lock;
    return lock;
}

std::function<void()>& BeforeRenderHook() {
    static std::function<void()> hook;
    return hook;
}

} // namespace

SlideThumbnailRenderer::SlideThumbnailRenderer(Post post) : post_(std::move(post)) {}

SlideThumbnailRenderer::~SlideThumbnailRenderer() { Stop(); }

void SlideThumbnailRenderer::SetBeforeRender(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(HookLock());
    BeforeRenderHook() = std::move(hook);
}

SlideThumbnailRenderer::Result
SlideThumbnailRenderer::Render(CPictureView& picture, const NimbalCore::ImageRendering& rendering, bool deferFailure) {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(HookLock());
        // Copied so that the hook runs without the lock: one that blocks holds up its own render,
        // not SetBeforeRender or the other lanes.
        hook = BeforeRenderHook();
    }
    Result result;
    picture.DeferFailureReport(deferFailure);
    try {
        if (hook) hook();
        result.failed = !picture.Render(&rendering, PictureBitmap::kThumbnail, PictureBitmap::kNoProgress, 1);
    } catch (const YlmErrp& error) {
        result.failed = true;
        result.noImageData = error.GetCode() == NimbalCore::NbErrRenderFailed;
    } catch (...) {
        // Any other failure of the thumbnail leaves the slide without an image.
        result.failed = result.noImageData = true;
    }
    // Read after the catch blocks, so a render that threw is asked too, and before deferring is
    // switched off again.
    result.unreported = picture.TakeUnreportedFailure();
    picture.DeferFailureReport(false);
    return result;
}

void SlideThumbnailRenderer::Want(std::vector<Job> jobs) {
    if (jobs.empty()) return;
    std::lock_guard<std::mutex> guard(mutex_);
    if (stopping_) return;
    for (const Job& job : jobs) {
        // An older result of this key must not come back from a later Forget as if it were the new
        // render's.
        finished_.erase(job.key);
        waiting_.erase(
            std::remove_if(waiting_.begin(), waiting_.end(), [&job](const Job& other) { return other.key == job.key; }),
            waiting_.end());
    }
    // With C, D waiting, asking for A, C first removes the old C and then leaves A, C, D.
    waiting_.insert(waiting_.begin(), std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
    if (!thread_.joinable()) thread_ = std::thread([this] { Main(); });
    wake_.notify_one();
}

std::optional<SlideThumbnailRenderer::Result> SlideThumbnailRenderer::Forget(const void* key) {
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), [key](const Job& job) { return job.key == key; }),
                   waiting_.end());
    // The wait lets go of mutex_, which the rendering lane needs to store its result and clear the
    // key.
    settled_.wait(lock, [this, key] { return running_.count(key) == 0; });
    const auto found = finished_.find(key);
    if (found == finished_.end()) return std::nullopt;
    const Result result = found->second;
    finished_.erase(found);
    return result;
}

void SlideThumbnailRenderer::Delivered(const void* key) {
    std::lock_guard<std::mutex> guard(mutex_);
    finished_.erase(key);
}

void SlideThumbnailRenderer::Stop() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
        waiting_.clear();
        wake_.notify_all();
    }
    // Joined outside the lock, because Main needs mutex_ to see stopping_ and to finish a batch
    // under way.
    if (thread_.joinable()) thread_.join();
}

void SlideThumbnailRenderer::Main() {
    lumora::WorkerPool& pool = lumora::WorkerPool::Shared();
    for (;;) {
        std::vector<Job> batch;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            // As many as the pool has lanes, so that the slides in sight
            // are done first and a new scroll's asks wait little.
            const size_t take = std::min<size_t>(waiting_.size(), std::max(1u, pool.Lanes()));
            for (size_t i = 0; i < take; ++i) {
                // Marked running under the same lock that takes it off the queue, so Forget can't
                // miss it in between.
                running_.insert(waiting_.front().key);
                batch.push_back(std::move(waiting_.front()));
                waiting_.pop_front();
            }
        }
        std::vector<Result> results(batch.size());
        pool.ForEach(batch.size(), [&](size_t index, unsigned) {
            Job& job = batch[index];
            results[index] = Render(*job.picture, job.rendering, true);
            std::lock_guard<std::mutex> guard(mutex_);
            // Kept until delivered, or taken by Forget: posted under the
            // lock, so that a Forget that finds it knows its done is on the
            // way.
            finished_[job.key] = results[index];
            // post_ must only queue the task: run at once, a done that called back into Delivered
            // would lock mutex_ a second time.
            if (job.done) post_([done = std::move(job.done), result = results[index]] { done(result); });
            running_.erase(job.key);
            settled_.notify_all();
        });
    }
}
