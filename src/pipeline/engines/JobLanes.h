#pragma once
// Lanes of a rendering whose strips are worked on several threads: each lane
// is a job like the rendering's own, with its own stages and buffers, that
// knows the job it helps (`owner`); the job owns its lanes (`lanes`). A job
// whose colour transform runs one strip at a time lends it to every lane
// (`sharedTransform`, see LaneTransform.h).
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "RenderProgress.h"
#include "VqStatus.h"

namespace lumora {
class SensorRows;
} // namespace lumora

namespace lumora::engine {

// What a rendering's job keeps beside its settings and stages; of it, a lane
// uses only `owner`.
template <class Job> struct LaneJob {
    // The progress and its continue flag.
    RenderProgress progress;
    int32_t goOn = 1;
    // The job a lane helps (null: the job itself), and the job's lanes.
    Job* owner = nullptr;
    std::vector<std::unique_ptr<Job>> lanes;
    // The colour-managed transform and the record's own matrix run on the
    // job's one set of state for the whole rendering, one strip or piece at
    // a time.
    bool sharedTransform = false;
    std::mutex transformLock;
    // The sensor data is decoded on the calling thread while the lanes work
    // the strips whose rows are done; the job's `decodedRows` tells which are.
    bool decodePending = false;
    SensorRows* decodedRows = nullptr;

    // The rows a strip of this job or lane waits for (null: none).
    SensorRows* RowsToWaitFor() const { return owner ? owner->decodedRows : decodedRows; }
};

// Adds lanes to `job` until `wanted` threads (the job's own included) can
// work its strips, each set up by setUp(lane). A lane that cannot be had
// leaves the work to the lanes there are.
template <class Job, class SetUp> void AddLanes(Job& job, unsigned wanted, SetUp&& setUp) {
    job.sharedTransform = job.transform.RunsOneAtATime();
    for (unsigned i = 1; i < wanted; ++i) {
        std::unique_ptr<Job> lane(new (std::nothrow) Job);
        if (!lane) break;
        lane->owner = &job;
        if (setUp(*lane) != VQ_OK) break;
        job.lanes.push_back(std::move(lane));
    }
}

} // namespace lumora::engine
