#pragma once
// What the user is told when a file cannot be renamed, by Rename or by an
// undo that gives files their names back.
#include <cstddef>

class YlmErrp;

// Shows the message for the error's code (NbErrRenameAccessDenied,
// NbErrRenameTargetExists, any other a plain failure, said with the cause
// the system gave); with more than one file it asks whether to go on. True
// when the remaining files are to be renamed all the same.
bool GoOnAfterRenameFailure(size_t fileCount, const YlmErrp& error);
