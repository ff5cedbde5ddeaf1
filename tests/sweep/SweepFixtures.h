#pragma once
// One small file of every kind and variant the program reads, for the
// sweep: raw files of every family and of each switch of the writer that
// adds a structure (written by the writers of tools/), the oldest kind, the
// camera JPEG and RGB TIFF files, the newest models' container for each
// driver and the folder plug-in, the program's own TIFF and JPEG exports, a
// camera JPEG with Exif, GPS, IPTC, ICC and XMP blocks, one with the maker's
// blocks, a finished TIFF, an IPTC record file and filter files.
#include "SweepRoads.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sweep {

struct SweepFixture {
    std::string name;     // in a report: "family 1, lossless sensor"
    std::string fileName; // as the program meets it ("F1L.ZYR")
    FileRoads roads = FileRoads::Image;
    // Files of one group share their reader: a field the walk names alike in
    // an earlier file of the group (a TIFF field by its path from the TIFF
    // header) was swept there.
    std::string group;
    std::vector<uint8_t> bytes;
};

// The raw files of the camera line's families (one with settings the
// program saved into it, made in a child process: failure says why it could
// not be), of the oldest models, the camera JPEG and RGB TIFF files.
std::vector<SweepFixture> RawFixtures(std::string& failure);
// The same without the program's file, written in this process.
std::vector<SweepFixture> WrittenRawFixtures();
// The newest models' container, one file per model code, and one under the
// folder plug-in's own extension.
std::vector<SweepFixture> DriverFixtures();
// Finished files: the program's TIFF and JPEG exports of a raw file (made in
// a child process), a camera JPEG with the blocks
// cameras and other programs write, one with the maker's blocks, a finished
// TIFF with a profile and a private directory. failure says why the
// program's own files or the camera JPEG (written by exiftool) could not be
// made.
std::vector<SweepFixture> FinishedFixtures(std::string& failure);
// An IPTC record file and filter files.
std::vector<SweepFixture> RecordFixtures();

} // namespace sweep
