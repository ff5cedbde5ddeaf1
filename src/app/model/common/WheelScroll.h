#pragma once
// How far a turn of the mouse wheel scrolls a view: the desktop's lines per
// notch, each of the view's own line step, for every notch turned, and at
// most the view's page. The preview and the contact sheet both scroll so.
//
// rotation and delta: the turn and the turn of one notch (a smooth wheel
// reports parts of a notch); positive towards the start (up or left).
// Answers pixels, with the rotation's sign; a turn of less than a pixel
// still moves one.
int WheelScroll(int rotation, int delta, int linesPerNotch, int lineStep, int pageStep);
