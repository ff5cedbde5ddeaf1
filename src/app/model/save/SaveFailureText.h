#pragma once
// The message a failed write of an image's settings into its own file shows,
// for the sheet's Save and the preview's alike. Where the core says why, the
// message does: a file another program changed since it was read, a change
// the file has no place for (both write nothing); any other failure is told
// as a save that failed.
#include <exception>
#include <string>

// The text for the failure caught (inside a catch block:
// std::current_exception()), with the file's path.
std::string SaveFailureText(const std::exception_ptr& failure, const std::string& path);
