#include "SheetThumbnailWorkers.h"

#include "ColorEngine.h"
#include "Image.h"
#include "NbErrorCodes.h"
#include "StCriticalSectionLock.h"
#include "WorkerPool.h"
#include "YlmErrp.h"

#include <algorithm>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <condition_variable>
#include <deque>
#include <mutex>

struct SheetThumbnailWorkers::State {
    explicit State(std::shared_ptr<SheetUiQueue> q) : queue(std::move(q)) {}

    const std::shared_ptr<SheetUiQueue> queue;
    mutable std::mutex lock;
    std::condition_variable changed;
    // Nearest first (stable: of equal distance, the first given first).
    std::deque<Wish> wishes;
    // The renders under way: their slides and settings.
    std::vector<std::pair<const void*, NimbalCore::ImageProcessParam>> busy;
    bool stop = false;
    unsigned running = 0;
    // The window's thread alone.
    Deliver deliver;
};

SheetThumbnailWorkers::SheetThumbnailWorkers(std::shared_ptr<SheetUiQueue> queue, unsigned threads)
    : state_(std::make_shared<State>(std::move(queue))), threadCount_(std::max(1u, threads)) {}

SheetThumbnailWorkers::~SheetThumbnailWorkers() { Stop(std::chrono::milliseconds(0)); }

unsigned SheetThumbnailWorkers::DefaultThreads() { return lumora::ProcessorCount(); }

namespace {

// Below the window's thread, which must stay free to paint and to take the
// pictures in; above the folder watcher's, whose scans can wait.
constexpr int kWorkerNiceness = 10;

// For the calling thread only (Linux keeps a nice value per thread).
void LowerWorkerPriority() {
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, thread, kWorkerNiceness);
}

} // namespace

void SheetThumbnailWorkers::SetDeliver(Deliver deliver) { state_->deliver = std::move(deliver); }

void SheetThumbnailWorkers::Want(std::vector<Wish> wishes) {
    std::stable_sort(wishes.begin(), wishes.end(),
                     [](const Wish& a, const Wish& b) { return a.distance < b.distance; });
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        if (state_->stop) return;
        state_->wishes.clear();
        for (Wish& wish : wishes) {
            const NimbalCore::ImageProcessParam& params = wish.rendering.GetProcessParam();
            const bool underWay = std::any_of(state_->busy.begin(), state_->busy.end(), [&](const auto& busy) {
                return busy.first == wish.key && busy.second == params;
            });
            if (!underWay) state_->wishes.push_back(std::move(wish));
        }
        if (state_->wishes.empty()) return;
        state_->changed.notify_all();
    }
    if (threads_.empty()) StartThreads();
}

size_t SheetThumbnailWorkers::Pending() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->wishes.size() + state_->busy.size();
}

void SheetThumbnailWorkers::StartThreads() {
    // The colour engine is made here, on the window's thread; the workers
    // render with it on theirs.
    NimbalCore::ColorEngine* engine = NimbalCore::ColorEngine::Instance(0, 1);
    for (unsigned i = 0; i < threadCount_; ++i) {
        try {
            threads_.emplace_back(&SheetThumbnailWorkers::Run, state_, engine);
        } catch (const std::system_error&) {
            // Fewer workers than asked for do the same work more slowly.
            break;
        }
        std::lock_guard<std::mutex> guard(state_->lock);
        ++state_->running;
    }
}

bool SheetThumbnailWorkers::Stop(std::chrono::milliseconds wait) {
    bool ended = false;
    {
        std::unique_lock<std::mutex> guard(state_->lock);
        state_->stop = true;
        state_->wishes.clear();
        state_->changed.notify_all();
        ended = state_->changed.wait_for(guard, wait, [this] { return state_->running == 0; });
    }
    state_->deliver = nullptr;
    for (std::thread& thread : threads_) {
        if (thread.get_id() == std::this_thread::get_id() || !ended)
            thread.detach();
        else
            thread.join();
    }
    threads_.clear();
    return ended;
}

void SheetThumbnailWorkers::Run(std::shared_ptr<State> state, NimbalCore::ColorEngine* engine) {
    LowerWorkerPriority();
    const lumora::WorkerPool::SerialOnThisThread alone;
    NimbalCore::ColorEngine::ThreadUse engineThread = NimbalCore::ColorEngine::ThreadUse::Begin(engine);
    for (;;) {
        Wish wish;
        {
            std::unique_lock<std::mutex> guard(state->lock);
            state->changed.wait(guard, [&state] { return state->stop || !state->wishes.empty(); });
            if (state->stop) break;
            wish = std::move(state->wishes.front());
            state->wishes.pop_front();
            state->busy.emplace_back(wish.key, wish.rendering.GetProcessParam());
        }
        auto picture = std::make_shared<Picture>();
        Render(wish, *picture);
        {
            std::lock_guard<std::mutex> guard(state->lock);
            if (state->stop) break;
        }
        // The image goes with the wish here, not on the window's thread.
        wish = Wish();
        // The render counts as under way until the window has its picture:
        // the paints meanwhile do not wish for it again.
        std::weak_ptr<State> weak = state;
        state->queue->CallAfter([weak, picture] {
            const std::shared_ptr<State> self = weak.lock();
            if (!self) return;
            {
                std::lock_guard<std::mutex> guard(self->lock);
                auto at = std::find_if(self->busy.begin(), self->busy.end(), [&picture](const auto& busy) {
                    return busy.first == picture->key && busy.second == picture->params;
                });
                if (at != self->busy.end()) self->busy.erase(at);
            }
            if (self->deliver) self->deliver(std::move(*picture));
        });
    }
    engineThread.End();
    std::lock_guard<std::mutex> guard(state->lock);
    --state->running;
    state->changed.notify_all();
}

void SheetThumbnailWorkers::Render(const Wish& wish, Picture& picture) {
    picture.key = wish.key;
    picture.slide = wish.slide;
    picture.params = wish.rendering.GetProcessParam();
    auto pixels = std::make_shared<PictureBitmap>();
    pixels->DeferFailureReport(true);
    bool rendered = false;
    try {
        NimbalCore::ImageRendering rendering(wish.rendering);
        const NimbalCore::ImageRef image = *rendering.GetImage();
        if (!image) {
            picture.failed = picture.noImageData = true;
            return;
        }
        // The bounds and the scale as this render leaves them, before
        // another thread's turn.
        const NimbalCore::StCriticalSectionLock turn(image->RenderTurn());
        rendered = pixels->Render(&rendering, PictureBitmap::kThumbnail, PictureBitmap::kNoProgress, 1);
        picture.bounds = rendering.GetThumbnailBounds();
        picture.scale = image->GetThumbnailScale();
    } catch (const YlmErrp& error) {
        picture.failed = true;
        picture.noImageData = error.GetCode() == NimbalCore::NbErrRenderFailed;
        return;
    } catch (...) {
        // Any other failure leaves the slide without an image for good, as
        // such a failure of the window's own render does.
        picture.failed = picture.noImageData = true;
        return;
    }
    if (rendered) {
        picture.pixels = std::move(pixels);
        return;
    }
    picture.failed = true;
    picture.noImageData = pixels->LastFailureCode() == NimbalCore::NbErrRenderFailed;
    picture.tell = pixels->TakeUnreportedFailure() && !wish.toldBefore;
}
