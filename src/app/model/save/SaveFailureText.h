#pragma once
// The message a failed write of an image's settings into its own file shows,
// for the sheet's Save and the preview's alike. Where the core says why, the
// message does: a file another program changed since it was read, a change
// the file has no place for (both write nothing), a file that would pass the
// file-size limit; any other failure is told as a save that failed.
#include <exception>
#include <string>

// The text for the failure caught (inside a catch block:
// std::current_exception()), with the file's path.
std::string SaveFailureText(const std::exception_ptr& failure, const std::string& path);

// The text for a rendered copy (TIFF or JPEG) that could not be written:
// the writer's own failure text (a string id taking the source's name and
// the target's path) unless the file would have grown past the largest
// file the program may write, which no second try mends.
std::string ExportFailureText(const std::exception_ptr& failure, int failedText, const std::string& source,
                              const std::string& target);
