#pragma once
// The IPTC / Job Tracker command of both documents: the dialog runs inside
// one undo step that keeps the images' IPTC records, so one Undo takes back
// everything it wrote; the document counts as changed once an image does.
#include "ImageCommandIds.h"

#include <functional>

class ImageCommandDocument;

class IptcCommand {
public:
    enum : int { kCommand = kCmdIptc };
    // runDialog shows the dialog modally over the document.
    static void Run(ImageCommandDocument& document, const std::function<void()>& runDialog);
};
