#pragma once
// Pasting the copied settings onto the document's images: everything at
// once (Paste Settings), or chosen groups of them (what Paste Special and
// its dialog's preview paste). An empty copied crop stands for the source's
// whole frame and becomes each target's own; the tag and the IPTC record
// follow only onto images that took the parameters. Neither leaves an undo
// step of its own.
#include "ImageCommandDocument.h"
#include "MainFrameState.h"

#include <vector>

class PasteSettingsCommand {
public:
    // Paste Settings: parameters (a custom balance turned into a click
    // balance of the same triple), tag and IPTC record. The sheet holds its
    // lock for the run and sums up the refusals once; the preview reports
    // its own. Nothing without the frame's state or copied settings.
    static void Run(ImageCommandDocument& document, MainFrameState* frame);

    // The listed groups (ImageProcessParam::Group ids, 8 the IPTC record, 9
    // the tag) onto the selected images; refusals are summed up once.
    // False when an image refused its set (or nothing was copied).
    static bool PasteGroups(SettingsDocument& document, const MainFrameState* frame, const std::vector<int>& groups);
};
