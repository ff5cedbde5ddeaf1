#pragma once
// Lanes of a rendering whose strips are worked on several threads: each lane
// is a job like the rendering's own, with its own stages and buffers, that
// knows the job it helps (`owner`); the job owns its lanes (`lanes`). A job
// whose colour transform runs one strip at a time lends it to every lane
// (`sharedTransform`, see LaneTransform.h).
#include <memory>
#include <new>

#include "VqStatus.h"

namespace lumora::engine {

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
