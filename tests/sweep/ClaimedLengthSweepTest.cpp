// Every count, length, offset and size a file of each kind stores (as the
// walk finds them), set in turn to what a file made to hurt holds, and each
// changed copy taken through every road of the program in a child process
// with a memory limit and a time bound: a crash, a sanitizer's report, the
// memory limit reached, a time-out, or a parameter set or rectangle an
// image answers that fails its own check is a failure; a clear refusal, or
// the field taken as absent, passes. The roads end with every save the
// program offers, each into a copy of the changed file: a save must leave a
// file that opens again on every road that opened it, or be refused with
// the copy as it was. Each file as written passes every road first; each
// image file also goes once with a long tail, which no kind needs to read
// (and no save takes: each would copy two gigabytes).
//
// Two more dimensions for the picture sizes a file claims: each size that
// two structures name alike (a directory and the frame header of its data,
// a container and its attributes) is set in both, so that they agree; and
// each image file is grown by bytes that hold nothing of its picture (zeros
// after the data, comment and unknown segments, space inside a container),
// goes once as it is grown and has each of its picture sizes set to what a
// rule weighing it against the grown file's length would admit.
//
// The exports cost most of a run and take what the open read, as the
// renders do: they run with one value of each field, a different one from
// field to field. Without a sanitizer the child's address space is capped
// just above what it uses once set up, and any one allocation past the
// limit ends it. A sanitizer's shadow memory does not fit under such a cap:
// there its own allocation limit serves, and the sweep takes those runs
// with the exports only, the same in every run.
#include "AllocationLimit.h"
#include "ChildProcesses.h"
#include "ClaimWalk.h"
#include "Sanitized.h"
#include "SweepFixtures.h"
#include "SweepRoads.h"
#include "TempFolder.h"

#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef LUMORA_SWEEP_ASAN
// A single allocation past this ends the program with a report, as the
// allocation limit does without a sanitizer. Each child runs a few roads
// and ends: a freed block held back for a quarter of a gigabyte of later
// allocations is never reused there, and each new one touches fresh pages
// (two thirds of the sweep's system time). Sixteen megabytes still hold a
// road's freed blocks long after the road has left them.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=256:quarantine_size_mb=16"; }
#endif

namespace {

using namespace sweep;

// Room above what a child uses once set up: far less than one claimed block,
// far more than a file of a few dozen kilobytes needs on every road.
constexpr uint64_t kHeadroom = uint64_t(512) << 20;
constexpr uint64_t kLargestAllocation = uint64_t(256) << 20;
// A child's time: a road takes milliseconds; a loop that runs on a claimed
// count runs far longer.
constexpr unsigned kSeconds = kSanitized ? 120 : 30;
// Under a sanitizer, only the value of each field the exports run with.
constexpr bool kSample = kSanitized;
// Jobs a process runs one after the other: a fork costs more than most
// runs of the roads take, and the warm worker's pages that a process
// touches are copied again in each one (at 16 a process, that copying was
// a third of the sweep's processor time).
constexpr size_t kBatch = 64;

// A file made to hurt that changes no field: a valid head and a tail that
// makes the file far larger than what a reader needs of it (sparse: it takes
// no room on the disk).
constexpr uint64_t kLongTail = uint64_t(2) << 30;

struct Job {
    const SweepFixture* fixture;
    ClaimField field;
    uint32_t value = 0;
    bool longTail = false;
    bool exports = true;
    // Set for a run that changes two fields at once.
    std::optional<ClaimPair> pair;
    std::pair<uint32_t, uint32_t> values;
    // Set for a run on the file grown, with its pair's fields where the
    // grown file has them.
    std::shared_ptr<const GrownFile> grown;

    std::string What() const {
        const std::string in = grown ? " in the file grown by " + grown->how : "";
        if (pair) {
            std::string text = pair->first.name + " = " + HexValue(values.first) + " with " + pair->second.name +
                               " = " + HexValue(values.second);
            for (const ClaimField& f : pair->firstAlso) text += ", " + f.name + " = " + HexValue(values.first);
            for (const ClaimField& f : pair->secondAlso) text += ", " + f.name + " = " + HexValue(values.second);
            return text + in;
        }
        if (grown) return "the file grown by " + grown->how;
        return longTail ? "a tail of " + std::to_string(kLongTail >> 20) + " MiB after the file"
                        : field.name + " = " + HexValue(value);
    }
    std::vector<uint8_t> Bytes() const {
        const std::vector<uint8_t>& base = grown ? grown->bytes : fixture->bytes;
        if (pair) return WithValues(base, *pair, values);
        return longTail || grown ? base : WithValue(base, field, value);
    }
    // The length the file is written to: past its bytes, a hole of zeros.
    uint64_t Length() const {
        if (grown) return grown->length;
        return longTail ? fixture->bytes.size() + kLongTail : 0;
    }

    static std::string HexValue(uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", value);
        return text;
    }
};

// The last road the child named, and the first lines of what it wrote after.
std::string Explain(const ChildOutcome& o) {
    std::string road = "(before any road)", after;
    std::istringstream lines(o.log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("road: ", 0) == 0) {
            road = line.substr(6);
            after.clear();
        } else if (after.size() < 600) {
            after += "\n      " + line;
        }
    }
    std::string how;
    switch (o.end) {
    case ChildOutcome::End::TimedOut: how = "ran past " + std::to_string(kSeconds) + " s"; break;
    case ChildOutcome::End::Signalled: how = "ended by signal " + std::to_string(o.code); break;
    case ChildOutcome::End::Exited: how = "ended with status " + std::to_string(o.code); break;
    }
    return "road \"" + road + "\": " + how + after;
}

bool Passed(const ChildOutcome& o) { return o.end == ChildOutcome::End::Exited && o.code == 0; }

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, uint64_t length) {
    // length: past the bytes, a hole of zeros (0: the bytes alone).
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out || (length > bytes.size() && ::truncate(path.c_str(), off_t(length)) != 0)) ::_exit(122);
}

// The folders of one run of the roads: the file, a folder holding a copy for
// the scans, and one for the exports.
RoadPlan PlanIn(const std::string& folder, const SweepFixture& fixture, const std::vector<uint8_t>& bytes,
                const std::vector<std::string>& kinds, uint64_t length = 0, bool exports = true) {
    RoadPlan plan;
    plan.roads = fixture.roads;
    plan.file = folder + "/" + fixture.fileName;
    plan.scanFolder = folder + "/scan";
    plan.outputFolder = folder;
    plan.kinds = kinds;
    plan.exports = exports;
    plan.writeBacks = length < kLongTail;
    plan.headroom = kSanitized ? 0 : kHeadroom;
    plan.largestAllocation = kLargestAllocation;
    ::mkdir(folder.c_str(), 0700);
    ::mkdir(plan.scanFolder.c_str(), 0700);
    WriteBytes(plan.file, bytes, length);
    // The scanned folder holds the same file under another path.
    const std::string copy = plan.scanFolder + "/" + fixture.fileName;
    ::unlink(copy.c_str());
    if (::link(plan.file.c_str(), copy.c_str()) != 0) ::_exit(122);
    return plan;
}

// The sweep writes thousands of small files: in memory where the system
// keeps a folder there.
std::string ScratchBase() {
    std::error_code error;
    return std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0
               ? "/dev/shm"
               : std::filesystem::temp_directory_path(error).string();
}

class ClaimSweep {
public:
    // LUMORA_SWEEP_FILE=NAME sweeps only the file of that name (to follow a
    // failure up).
    explicit ClaimSweep(std::vector<SweepFixture> fixtures) : fixtures_(std::move(fixtures)) {
        if (const char* only = std::getenv("LUMORA_SWEEP_FILE"))
            fixtures_.erase(std::remove_if(fixtures_.begin(), fixtures_.end(),
                                           [&](const SweepFixture& f) { return f.fileName != only; }),
                            fixtures_.end());
    }

    void Run() {
        Baselines();
        std::set<std::pair<std::string, std::string>> swept, sweptPairs, sweptGrown;
        size_t files = 0, pairs = 0;
        for (const SweepFixture& fixture : fixtures_) {
            if (!kinds_.count(&fixture)) continue;
            ++files;
            const lumora::ByteView bytes(fixture.bytes.data(), fixture.bytes.size());
            for (const ClaimField& field : WalkClaims(bytes)) {
                if (!swept.insert({fixture.group, field.key}).second) continue;
                const std::vector<uint32_t> values = HostileValues(field, ValueOf(bytes, field), fixture.bytes.size());
                // The value the exports run with (and the only one under a
                // sanitizer): picked by the field's position, so that every
                // value has its turn across the fields.
                const size_t exported = field.at % values.size();
                for (size_t i = 0; i < values.size(); ++i)
                    if (!kSample || i == exported)
                        jobs_.push_back({&fixture, field, values[i], false, i == exported, std::nullopt, {}, nullptr});
            }
            for (const ClaimPair& pair : WalkPairs(bytes)) {
                if (!sweptPairs.insert({fixture.group, pair.key}).second) continue;
                ++pairs;
                const auto values = HostilePairs(pair, fixture.bytes.size());
                const size_t exported = pair.first.at % values.size();
                for (size_t i = 0; i < values.size(); ++i)
                    if (!kSample || i == exported) {
                        jobs_.push_back({&fixture, pair.first, 0, false, i == exported, pair, values[i], nullptr});
                    }
            }
            // An image kind reads what it needs of a file; a filter file and
            // an IPTC record file are read whole, as their readers take them.
            if (fixture.roads == FileRoads::Image) {
                Job tail;
                tail.fixture = &fixture;
                tail.longTail = true;
                jobs_.push_back(tail);
                AddGrownJobs(fixture, sweptGrown);
            }
        }
        WarmRun run;
        run.workers = lumora::ProcessorCount();
        run.batch = kBatch;
        run.seconds = kSeconds;
        run.warmUp = [&](unsigned worker) {
            std::vector<RoadPlan> plans;
            for (const SweepFixture& fixture : fixtures_)
                if (kinds_.count(&fixture))
                    plans.push_back(PlanIn(root_.file("warm" + std::to_string(worker) + "-" + fixture.fileName),
                                           fixture, fixture.bytes, kinds_[&fixture]));
            WarmUp(plans);
        };
        run.job = [&](size_t j) {
            const Job& job = jobs_[j];
            RunRoads(PlanIn(JobFolder(j), *job.fixture, job.Bytes(), kinds_[job.fixture], job.Length(), job.exports));
        };
        run.jobLog = [&](size_t j) { return JobFolder(j) + ".log"; };
        run.workerLog = root_.file("worker");
        RunWarm(
            run, jobs_.size(), [&](size_t j, const ChildOutcome& o) { Collect(j, o); },
            [&](const ChildOutcome& o) { ADD_FAILURE() << "a worker of the sweep ended early: " << Explain(o); });
        std::printf("swept %zu files: %zu fields, %zu pairs, %zu runs\n", files, swept.size(), pairs, jobs_.size());
        Report();
    }

private:
    std::string JobFolder(size_t j) const { return root_.file("job" + std::to_string(j)); }

    // The file grown each way once as it is, and each picture size it
    // claims (walked in the grown file) at what the grown length admits.
    void AddGrownJobs(const SweepFixture& fixture, std::set<std::pair<std::string, std::string>>& swept) {
        for (GrownFile& g : GrownFiles(fixture.bytes)) {
            const auto grown = std::make_shared<const GrownFile>(std::move(g));
            Job plain;
            plain.fixture = &fixture;
            plain.grown = grown;
            jobs_.push_back(plain);
            const lumora::ByteView bytes(grown->bytes.data(), grown->bytes.size());
            for (const ClaimPair& pair : WalkPairs(bytes)) {
                if (!swept.insert({fixture.group, grown->how + ": " + pair.key}).second) continue;
                const auto values = GrownPairs(pair, grown->length);
                if (values.empty()) continue;
                const size_t exported = pair.first.at % values.size();
                for (size_t i = 0; i < values.size(); ++i)
                    if (!kSample || i == exported)
                        jobs_.push_back({&fixture, pair.first, 0, false, i == exported, pair, values[i], grown});
            }
        }
    }

    // Each file as it is must pass every road; the kinds that open it are
    // the ones its changed copies are opened through.
    void Baselines() {
        std::map<const SweepFixture*, std::vector<std::string>> opened;
        {
            ChildProcesses children(lumora::ProcessorCount(), kSeconds, [&](size_t i, const ChildOutcome& o) {
                const SweepFixture& fixture = fixtures_[i];
                if (!Passed(o)) {
                    ADD_FAILURE() << fixture.name << " as written: " << Explain(o);
                    return;
                }
                std::ifstream in(CleanFolder(fixture) + ".kinds");
                for (std::string kind; std::getline(in, kind);) opened[&fixture].push_back(kind);
                if (opened[&fixture].empty()) ADD_FAILURE() << fixture.name << " as written opens through no kind";
            });
            for (size_t i = 0; i < fixtures_.size(); ++i) {
                const SweepFixture& fixture = fixtures_[i];
                if (fixture.roads != FileRoads::Image) {
                    opened[&fixture];
                    continue;
                }
                children.Start(i, CleanFolder(fixture) + ".kinds.log", [&] {
                    const RoadPlan plan = PlanIn(CleanFolder(fixture), fixture, fixture.bytes, {});
                    std::ofstream out(CleanFolder(fixture) + ".kinds");
                    for (const std::string& kind : KindsThatOpen(plan.file)) out << kind << "\n";
                    out.close();
                    ::_exit(out ? 0 : 1);
                });
            }
            children.Finish();
        }
        ChildProcesses children(lumora::ProcessorCount(), kSeconds, [&](size_t i, const ChildOutcome& o) {
            const SweepFixture& fixture = fixtures_[i];
            if (Passed(o))
                kinds_[&fixture] = opened[&fixture];
            else
                ADD_FAILURE() << fixture.name << " as written: " << Explain(o);
        });
        for (size_t i = 0; i < fixtures_.size(); ++i) {
            const SweepFixture& fixture = fixtures_[i];
            const auto kinds = opened.find(&fixture);
            if (kinds == opened.end() || (fixture.roads == FileRoads::Image && kinds->second.empty())) continue;
            children.Start(i, CleanFolder(fixture) + ".log", [&, kinds] {
                RunRoads(PlanIn(CleanFolder(fixture), fixture, fixture.bytes, kinds->second));
            });
        }
        children.Finish();
    }

    std::string CleanFolder(const SweepFixture& fixture) const { return root_.file("clean-" + fixture.fileName); }

    void Collect(size_t j, const ChildOutcome& o) {
        std::error_code ignored;
        std::filesystem::remove_all(JobFolder(j), ignored);
        std::filesystem::remove(JobFolder(j) + ".log", ignored);
        std::filesystem::remove(JobFolder(j) + ".log.batched", ignored);
        if (Passed(o)) return;
        const Job& job = jobs_[j];
        failures_[job.fixture->name].push_back(
            job.What() + ": " + Explain(o) + (o.batched ? "\n      (only after other files in the same process)" : ""));
    }

    void Report() {
        for (const auto& [fixture, lines] : failures_) {
            std::string text;
            for (const std::string& line : lines) text += "\n  " + line;
            ADD_FAILURE() << fixture << ": " << lines.size() << " changed copies failed" << text;
        }
    }

    std::vector<SweepFixture> fixtures_;
    std::vector<Job> jobs_;
    lumora::test::TempFolder root_{ScratchBase()};
    std::map<const SweepFixture*, std::vector<std::string>> kinds_;
    std::map<std::string, std::vector<std::string>> failures_;
};

TEST(ClaimSweepRawFiles, EveryClaimedLengthOnEveryRoad) {
    std::string failure;
    std::vector<SweepFixture> fixtures = RawFixtures(failure);
    if (!failure.empty()) ADD_FAILURE() << failure;
    ClaimSweep(std::move(fixtures)).Run();
}

TEST(ClaimSweepNewestModels, EveryClaimedLengthOnEveryRoad) { ClaimSweep(DriverFixtures()).Run(); }

TEST(ClaimSweepFinishedFiles, EveryClaimedLengthOnEveryRoad) {
    std::string failure;
    std::vector<SweepFixture> fixtures = FinishedFixtures(failure);
    if (!failure.empty()) ADD_FAILURE() << failure;
    ClaimSweep(std::move(fixtures)).Run();
}

TEST(ClaimSweepRecordFiles, EveryClaimedLengthOnEveryRoad) { ClaimSweep(RecordFixtures()).Run(); }

} // namespace
