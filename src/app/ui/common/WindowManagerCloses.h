#pragma once
// The window manager's close of a program window (a title bar's close box,
// Alt+F4) given while a nested loop runs (a message box, a dialog, the
// toolkit's print, the pump of a progress window while a render or an
// export runs). The toolkit drops such a close then: a modal box holds the
// pointer and the keys and its other windows are disabled, and a progress
// window holds its owner disabled, so the photographer's close would be
// lost. From Install on, the close of any of
// the program's top-level windows but a dialog is taken before the toolkit
// sees it and carried out, once, when no nested loop runs any more
// (NestedLoops::WhenNoneRuns); a dialog's own close (the box's) goes to the
// toolkit as before, and so does every close while no nested loop runs.
namespace WindowManagerCloses {

// Once the toolkit has started.
void Install();

} // namespace WindowManagerCloses
