#pragma once
// A tone level as the user gives it (one decimal), kept at a reference
// level's full precision when it is that reference's one-decimal form: the
// level then means the reference, not a number near it.
float SnapLevel(float level, const float (&references)[3]);
