#pragma once
// What a drag of slides carries: the sheet it came from (a token valid
// inside this process only), the paths of the dragged images, and the
// files a file manager or another program takes (each image followed by
// its sound files). The private form holds no pointers into the sheet: the
// receiver looks the sheet up by its token and the images by their paths,
// and skips what the sheet no longer shows.
#include "SheetDocument.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SheetDragData {
public:
    // The name of the private clipboard format.
    static constexpr const char* kFormatName = "CF_SLIDEMOUNT_SELECTION_LIST";

    // The sheet's selection in selection order, from what the sheet holds:
    // no file is touched (a drag starts on the window's thread, and the
    // files may sit on a source that stopped answering). Under the
    // document lock.
    static SheetDragData FromSelection(const std::shared_ptr<SheetDocument>& sheet);

    // The private form: this process, the token and the image paths.
    std::vector<uint8_t> Encode() const;
    // Nothing for bytes of another process or of any other shape.
    static std::optional<SheetDragData> Decode(const std::vector<uint8_t>& bytes);

    // The sheet the drag came from; null once it has closed.
    std::shared_ptr<SheetDocument> SourceSheet() const;
    // The slides of the source sheet that still show the dragged images,
    // held by counted references for the drop.
    std::vector<SheetDocument::SlidePtr> SourceSlides() const;

    uint64_t sheetToken = 0;
    std::vector<std::string> images;
    std::vector<std::string> files;

    // The token of a sheet, the same for every drag from it.
    static uint64_t TokenOf(const std::shared_ptr<SheetDocument>& sheet);
};
