#include "SheetDragSource.h"

#include "NestedLoops.h"
#include "SheetDrop.h"

namespace {

// Clears the sheet's own-drag flag however the drag ends.
class OwnDragScope {
public:
    explicit OwnDragScope(SheetDocument& sheet) : sheet_(sheet) { sheet_.SetOwnDragInProgress(true); }
    ~OwnDragScope() { sheet_.SetOwnDragInProgress(false); }
    OwnDragScope(const OwnDragScope&) = delete;
    OwnDragScope& operator=(const OwnDragScope&) = delete;

private:
    SheetDocument& sheet_;
};

} // namespace

wxDataObjectComposite* SheetDragSource::MakeDataObject(const SheetDragData& data) {
    auto* composite = new wxDataObjectComposite;
    auto* own = new wxCustomDataObject(wxDataFormat(SheetDragData::kFormatName));
    const std::vector<uint8_t> bytes = data.Encode();
    own->SetData(bytes.size(), bytes.data());
    composite->Add(own, true);
    auto* files = new wxFileDataObject;
    for (const std::string& path : data.files) files->AddFile(wxString::FromUTF8(path));
    composite->Add(files);
    return composite;
}

wxDragResult SheetDragSource::Start(wxWindow* window, const std::shared_ptr<SheetDocument>& sheet) {
    if (!window || !sheet) return wxDragNone;
    const SheetDragData data = SheetDragData::FromSelection(sheet);
    if (data.images.empty()) return wxDragNone;
    const bool moveAllowed = SheetDrop::SourceAllowsMove(*sheet);
    wxDragResult result = wxDragNone;
    {
        OwnDragScope own(*sheet);
        NestedLoops::Scope nested("a drag");
        // The source only borrows the data object.
        const std::unique_ptr<wxDataObjectComposite> object(MakeDataObject(data));
        wxDropSource source(window);
        source.SetData(*object);
        // Moving, where allowed, is what a sheet of ours makes of a drag
        // without Ctrl; the toolkit would suggest copying.
        result = source.DoDragDrop(moveAllowed ? wxDrag_DefaultMove : wxDrag_CopyOnly);
    }
    // By the watcher: the folder's source may not answer.
    if (moveAllowed) sheet->CheckForFolderChangesSoon();
    return result;
}
