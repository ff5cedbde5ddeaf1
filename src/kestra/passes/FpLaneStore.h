#pragma once
// Work memory of the lanes of a pass, kept for the passes after it. A strip
// runs a pass per axis, and a render hundreds of strips: memory made afresh
// for every pass and every lane came from pages the system had to fault in
// and clear, on the calling thread, while the lanes waited.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace kestra {

template <class Lane> class FpLaneStore {
public:
    // A lane's memory from an earlier pass, or null.
    std::unique_ptr<Lane> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (kept_.empty()) return nullptr;
        std::unique_ptr<Lane> lane = std::move(kept_.back());
        kept_.pop_back();
        return lane;
    }
    // Keeps at most `keep` lanes (as many as the worker pool has): passes
    // that run side by side on several threads make more, and those go.
    void Give(std::unique_ptr<Lane> lane, size_t keep) {
        if (!lane) return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (kept_.size() < keep) kept_.push_back(std::move(lane));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Lane>> kept_;
};

} // namespace kestra
