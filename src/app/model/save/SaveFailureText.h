#pragma once
// The message a failed write of an image's settings into its own file shows,
// by the core's error code: a file another program changed since it was read
// is told apart, so that the photographer knows why nothing was saved.

// A string id taking the file's path as its one argument.
int SaveFailureText(int errorCode);
