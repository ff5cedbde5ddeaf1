#pragma once
// The one account of why a write failed, which every road that writes (the
// saves into an image's own file, the rendered and copied saves, Send To, the
// drops, Rename, Delete, the balance and record files, the settings) shows
// under its own message. The core keeps the system's reason (errno) in its
// error; each reason the user can act on has one line of text: no space (with
// the room the save needs where the core knows it), quota, a read-only disk
// or folder, no permission, not a regular file, too large, an input/output
// error, a file in use; a file that may not be changed whoever asks
// (immutable, append-only) in the system's own words. The road's own words
// stay as they are, but for a guess at the cause that a known one replaces;
// the cause is a line of its own under them.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

// The line naming the cause of a system error (an errno), without a closing
// full stop; roomNeeded (bytes) is said with a full disk when known. Empty
// for a reason that is none of the above.
std::string WriteFailureCause(int systemError, uint64_t roomNeeded = 0);

// The same for a failure caught (inside a catch block:
// std::current_exception()); empty when it kept no reason.
std::string WriteFailureCause(const std::exception_ptr& failure);

// What a disk answers to a write in the folder, for a failure whose own
// error did not say it (full, an input/output error): a byte written and
// synced there, in a file without a name where the disk allows one (else in
// one removed at once), asks the disk. Its cause; empty when the disk took
// the byte. A call that writes to a disk: never on the window's thread.
std::string DiskWriteCause(const std::string& folder);

// The road's own text with the failure's cause as a line under it, then the
// ending: a question passes its own (the continue question's text, which
// opens with a full stop); a message passes none, and a cause line then ends
// with a full stop. Without a known cause: the text and the ending as ever.
std::string WithWriteFailureCause(const std::string& text, const std::string& cause,
                                  const std::string& ending = std::string());

// The road's own text (a string id and its arguments) with the cause as a
// line under it, as above. A text that guesses at why (a file in use, files
// already there) keeps its first words and gives the guess up for a cause
// the system said.
std::string TextWithCause(int text, const std::vector<std::string>& args, const std::string& cause,
                          const std::string& ending = std::string());

// A question of two lines (what failed, then what to do) with the cause as
// a line between them; a text of one line gets the cause under it.
std::string WithCauseAfterFirstLine(const std::string& text, const std::string& cause);

// The message a failed write of an image's settings into its own file
// shows, for the sheet's Save and the preview's alike: a file another
// program changed since it was read, and a change the file has no place for
// (both write nothing), are said as such; any other failure is a save that
// failed, with its cause.
std::string SaveFailureText(const std::exception_ptr& failure, const std::string& path,
                            const std::string& ending = std::string());

// The text for a rendered or copied file (TIFF, JPEG, a copy as is) that
// could not be written: the road's own failure text (a string id taking the
// source's name and the target's path) with the failure's cause.
std::string ExportFailureText(const std::exception_ptr& failure, int failedText, const std::string& source,
                              const std::string& target, const std::string& ending = std::string());

// The message when the save pickers' New Folder could not make the folder:
// its path, and the cause (the system's own words for a reason without a
// line of ours).
std::string NewFolderFailureText(const std::string& folder, int systemError);

// The closing word of a batch whose failures the user passed over with Yes
// to All: how many of its images were saved and how many were not.
std::string BatchSavedCountText(int saved, int notSaved);
