#pragma once
// Every road the program takes into a file, as it takes them, for one file
// in a child process of the sweep: the camera interface's own calls (open,
// the camera settings and IPTC blocks, thumbnail, render, the folder
// camera's listing), each image kind that reads the file (open, information,
// the parameter sets and their own check, thumbnail, a render at the
// smallest level, the histograms, export to TIFF and to JPEG), the image
// factory and a contact sheet scanning a folder that holds the file, then
// every save the interface and each kind offer (description, settings, IPTC,
// camera setting and resolution; parameters, and the tag, IPTC record and
// annotation), each on a copy of the file; for IPTC record files and filter
// files, their readers and what their callers do with what was read.
//
// A road may refuse the file or take a part of it as absent; that is a
// pass. The child ends with a status other than 0 when a road crashes or a
// sanitizer stops it (their own statuses), when memory runs past its limit
// (AllocationLimit.h), or when a kind answers a parameter set that fails
// its own check, answers a rectangle its picture cannot hold, or throws what
// the program does not catch, or the interface writes past the buffer it
// asked for, or a refused save changed the file, or a save that went through
// left a file that a road which opened it before no longer opens
// (kFailedCheck).
// Before each road the child writes "road: <name>" to its standard error, so
// the last such line names the road a failure happened on.
#include <cstdint>
#include <string>
#include <vector>

namespace NimbalCore {
class ImageRef;
}

namespace sweep {

// What kind of reader a file is for.
enum class FileRoads { Image, IptcRecords, FilterFile };

constexpr int kFailedCheck = 3;

// The image kinds a road opens a file through by name: the raw kind of the
// camera interface (opened as the factory forces the oldest models' files),
// the finished TIFF and JPEG kinds, the three named model drivers and the
// folder plug-ins.
extern const char* const kImageKinds[];
extern const size_t kImageKindCount;

struct RoadPlan {
    FileRoads roads = FileRoads::Image;
    std::string file;         // the file, in a folder of the child's own
    std::string scanFolder;   // a folder holding a copy of it, for the scans
    std::string outputFolder; // where exports go
    // Whether the exports run: they take what the open read, as the render
    // does, and cost most of a run (see the sweep), so a sweep asks for them
    // with one value of each field.
    bool exports = true;
    // Whether the saves run: each save the program offers, on a copy of the
    // file, which must then open again on every road that opened the file,
    // or be refused with the copy unchanged.
    bool writeBacks = true;
    // The kinds to open it through (of kImageKinds); the factory's own
    // choice is taken as well.
    std::vector<std::string> kinds;
    // Room above what the child uses once it is set up, and the largest
    // single allocation; 0: no cap (under a sanitizer).
    uint64_t headroom = 0;
    uint64_t largestAllocation = 0;
};

// Sets the process up as the program is (unless it is already), caps its
// memory and runs every road of the plan. Returns when no road failed; ends
// the process otherwise.
void RunRoads(const RoadPlan& plan);

// Sets the process up as the program is and runs the roads of the plans
// without a cap, so that what the program sets up once (the drivers, the
// colour engine's profiles and transforms) is in place in the processes
// forked from this one. Ends the process when a road fails.
void WarmUp(const std::vector<RoadPlan>& plans);

// The kinds of kImageKinds that open the file, each on its own (in the
// process it is called in: a child's).
std::vector<std::string> KindsThatOpen(const std::string& file);

// Exports the image with its own parameters into the program's working
// space, as the program saves a copy (its profile, the GPS text, the
// first JPEG quality); false when its kind makes no exporter for the
// format. The exporter's own failures are thrown.
bool ExportAsTheProgram(const NimbalCore::ImageRef& image, const std::string& target, bool jpeg);

// Sets the process up as the program is: the image kinds with their pool,
// the scale plug-in, the colour engine over the build's profiles, the
// camera interface; one lane of workers.
void SetUpAsTheProgram();

} // namespace sweep
