#include "FileTreeDialog.h"

#include "ExportRoad.h"
#include "FileDoor.h"
#include "FileNameMatch.h"
#include "FolderPicker.h"
#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "SaveFailureText.h"
#include "StringIds.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dirctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <filesystem>
#include <optional>

namespace {

std::vector<std::string> Split(const std::string& filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    while (!parts.empty() && parts.back().empty()) parts.pop_back();
    return parts;
}

// The tree lists the files of the chosen type without regard to case, as
// cameras name their files in capitals ("*.jpg" lists IMG_0001.JPG): it
// reads every file and leaves out those no pattern of the type matches.
class CaseBlindDirCtrl : public wxGenericDirCtrl {
public:
    using wxGenericDirCtrl::wxGenericDirCtrl;

    // patterns: "*.zyr;*.tif", "*.*" for every file.
    void SetPatterns(const std::string& patterns) {
        patterns_.clear();
        size_t start = 0;
        for (;;) {
            const size_t semicolon = patterns.find(';', start);
            std::string one = patterns.substr(start, semicolon - start);
            one.erase(0, one.find_first_not_of(' '));
            one.erase(one.find_last_not_of(' ') + 1);
            if (!one.empty()) patterns_.push_back(one);
            if (semicolon == std::string::npos) break;
            start = semicolon + 1;
        }
    }

protected:
    wxTreeItemId AppendItem(const wxTreeItemId& parent, const wxString& text, int image, int selectedImage,
                            wxTreeItemData* data) override {
        const auto* item = dynamic_cast<wxDirItemData*>(data);
        if (item && !item->m_isDir && !Matches(item->m_path.AfterLast('/').utf8_string())) {
            delete data;
            return wxTreeItemId();
        }
        return wxGenericDirCtrl::AppendItem(parent, text, image, selectedImage, data);
    }

private:
    bool Matches(const std::string& name) const {
        if (patterns_.empty()) return true;
        for (const std::string& pattern : patterns_)
            if (lumora::FileNameMatch::matches(pattern, name)) return true;
        return false;
    }

    std::vector<std::string> patterns_;
};

// The name of a new folder in parent that no entry has yet (without regard
// to case): "New Folder", then "New Folder (2)" and on.
std::string FreeFolderName(const std::string& parent, const std::string& base) {
    std::string name = base;
    for (int n = 2; !lumora::FileNameMatch::findNoCase(parent, name).empty(); ++n)
        name = base + " (" + std::to_string(n) + ")";
    return name;
}

} // namespace

FileTreeDialog::FileTreeDialog(wxWindow* parent, const wxString& title, const wxString& okLabel,
                               const std::string& filter, const std::string& initialFolder, int filterIndex)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    const std::vector<std::string> parts = Split(filter);
    std::vector<std::string> names;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        names.push_back(parts[i]);
        patterns_.push_back(parts[i + 1]);
    }
    if (patterns_.empty()) {
        names.push_back("*");
        patterns_.push_back("*");
    }

    // The folder is weighed on the file door's side: it may lie on a place
    // that stopped answering, where the tree would wait for its listing.
    const std::string weighed = ExportRoad::WeighedFolder(initialFolder);
    const std::string start = !weighed.empty() ? weighed : wxGetHomeDir().utf8_string();
    tree_ = new CaseBlindDirCtrl(this, wxID_ANY, wxString::FromUTF8(start), wxDefaultPosition, wxSize(460, 300),
                                 wxDIRCTRL_3D_INTERNAL);

    auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
    nameRow->Add(new wxStaticText(this, kPickerFileNameLabel, "File &name:", wxDefaultPosition, wxSize(90, -1)), 0,
                 wxALIGN_CENTRE_VERTICAL | wxRIGHT, 5);
    // Enter in the name field presses the dialog's button.
    name_ =
        new wxTextCtrl(this, kPickerFileNameEdit, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    nameRow->Add(name_, 1, wxALIGN_CENTRE_VERTICAL);
    nameRow->Add(new wxButton(this, wxID_OK, okLabel), 0, wxLEFT, 8);

    auto* typeRow = new wxBoxSizer(wxHORIZONTAL);
    typeRow->Add(new wxStaticText(this, kPickerFileTypeLabel, "Files of &type:", wxDefaultPosition, wxSize(90, -1)), 0,
                 wxALIGN_CENTRE_VERTICAL | wxRIGHT, 5);
    types_ = new wxChoice(this, kPickerFileTypeList);
    for (const std::string& n : names) types_->Append(wxString::FromUTF8(n));
    typeRow->Add(types_, 1, wxALIGN_CENTRE_VERTICAL);
    typeRow->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxLEFT, 8);

    sizer_ = new wxBoxSizer(wxVERTICAL);
    sizer_->Add(tree_, 1, wxEXPAND | wxALL, 8);
    sizer_->Add(nameRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    sizer_->Add(typeRow, 0, wxEXPAND | wxALL, 8);

    const int index = filterIndex >= 1 && size_t(filterIndex) <= patterns_.size() ? filterIndex : 1;
    types_->SetSelection(index - 1);
    ApplyFilter(index);
    tree_->SetPath(wxString::FromUTF8(start));

    tree_->Bind(wxEVT_DIRCTRL_SELECTIONCHANGED, [this](wxTreeEvent& e) {
        e.Skip();
        TellSelection();
    });
    tree_->Bind(wxEVT_DIRCTRL_FILEACTIVATED, [this](wxTreeEvent&) { Accept(); });
    // The tree's own "*" opens every folder below the selected one, all the
    // way down, before the program answers again: on "/" that is the whole
    // disk. Here it opens the selected folder alone, as "+" does.
    tree_->GetTreeCtrl()->Bind(wxEVT_CHAR, [this](wxKeyEvent& e) {
        const int key = e.GetKeyCode();
        if (key != '*' && key != WXK_MULTIPLY && key != WXK_NUMPAD_MULTIPLY) {
            e.Skip();
            return;
        }
        wxTreeCtrl* items = tree_->GetTreeCtrl();
        const wxTreeItemId item = items->GetSelection();
        if (item.IsOk() && !items->IsExpanded(item)) items->Expand(item);
    });
    // A folder named in place (New Folder) is renamed on disk by the tree,
    // which tells no one: the selection then stands for the new name, and
    // so must the dialog's folder and its button.
    tree_->Bind(wxEVT_TREE_END_LABEL_EDIT, [this](wxTreeEvent& e) {
        tree_->OnEndEditItem(e);
        if (!e.IsEditCancelled() && e.IsAllowed()) TellSelection();
    });
    types_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        ApplyFilter(GetFilterIndex());
        TellSelection();
        TypeChanged(GetFilterIndex());
    });
    name_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { Accept(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Accept(); }, wxID_OK);
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        e.Skip();
        if (e.IsShown()) RefreshListing();
    });
    // A new folder's name field goes when another window takes the keys,
    // and the toolkit then gives the dialog back with no control holding
    // them: Escape, Enter and the arrows would go nowhere. The tree takes
    // them then; the check waits until the toolkit has put back whatever
    // control it remembers.
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
        e.Skip();
        if (!e.GetActive()) return;
        CallAfter([this] {
            const wxWindow* focus = FindFocus();
            if (IsActive() && (!focus || wxGetTopLevelParent(const_cast<wxWindow*>(focus)) != this))
                tree_->GetTreeCtrl()->SetFocus();
        });
    });
}

void FileTreeDialog::AddNewFolderButton() {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer();
    row->Add(new wxButton(this, kPickerNewFolderButton, "New &Folder"), 0);
    sizer_->Insert(0, row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { MakeNewFolder(); }, kPickerNewFolderButton);
}

void FileTreeDialog::MakeNewFolder() {
    const std::string path = tree_->GetPath().utf8_string();
    const std::string base = TranslateString("New Folder");
    // Made off the window's thread: the shown folder may lie on a share
    // that stopped answering.
    struct Made {
        std::string folder;
        bool failed = false;
        int error = 0;
    };
    const Made made = FileDoor::Run(
        [path, base] {
            Made m;
            std::error_code ec;
            const std::string parent = TrackedFolder(path, std::filesystem::is_directory(path, ec));
            if (parent.empty()) return m;
            m.folder = parent + (parent.back() == '/' ? "" : "/") + FreeFolderName(parent, base);
            m.failed = !std::filesystem::create_directory(m.folder, ec);
            m.error = ec.value();
            return m;
        },
        {});
    if (made.folder.empty()) return;
    const std::string& folder = made.folder;
    if (made.failed) {
        MessageBoxService::Current().Show(NewFolderFailureText(folder, made.error), LoadTranslatedString(IDS_APP_TITLE),
                                          MessageBoxService::kOk);
        return;
    }
    RefreshListing();
    SelectPath(folder);
    // The user names it in place (the tree renames the folder on disk).
    const wxTreeItemId item = tree_->GetTreeCtrl()->GetSelection();
    if (item.IsOk()) tree_->GetTreeCtrl()->EditLabel(item);
}

void FileTreeDialog::RefreshListing() {
    const wxString path = tree_->GetPath();
    tree_->ReCreateTree();
    if (!path.empty()) tree_->SetPath(path);
}

void FileTreeDialog::AddTemplate(wxSizer* sizer) {
    if (sizer) sizer_->Add(sizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(sizer_);
    TellSelection();
}

void FileTreeDialog::ApplyFilter(int index) {
    const std::string path = tree_->GetPath().utf8_string();
    // The tree reads every file; the type's patterns choose among them.
    tree_->SetFilter("files|*");
    tree_->SetFilterIndex(0);
    const bool known = index >= 1 && size_t(index) <= patterns_.size();
    static_cast<CaseBlindDirCtrl*>(tree_)->SetPatterns(known ? patterns_[size_t(index - 1)] : "*");
    tree_->ReCreateTree();
    if (!path.empty()) tree_->SetPath(wxString::FromUTF8(path));
}

bool FileTreeDialog::SelectedFolder() const {
    const wxTreeItemId item = tree_->GetTreeCtrl()->GetSelection();
    if (!item.IsOk()) return false;
    const auto* data = dynamic_cast<const wxDirItemData*>(tree_->GetTreeCtrl()->GetItemData(item));
    return data && data->m_isDir;
}

std::string FileTreeDialog::TypedName() const {
    return name_->IsShown() ? name_->GetValue().utf8_string() : std::string();
}

std::string FileTreeDialog::GetPath() const {
    std::string path = tree_->GetPath().utf8_string();
    std::string name = TypedName();
    if (name.empty()) return path;
    if (name[0] == '/') return name;
    const std::string folder = TrackedFolder(path, SelectedFolder());
    return folder + (folder.empty() || folder.back() != '/' ? "/" : "") + name;
}

bool FileTreeDialog::PathIsFolder() const { return TypedName().empty() && SelectedFolder(); }

void FileTreeDialog::TellSelection() { SelectionChanged(GetPath(), PathIsFolder()); }

int FileTreeDialog::GetFilterIndex() const { return types_->GetSelection() + 1; }

void FileTreeDialog::SelectPath(const std::string& path) {
    tree_->SetPath(wxString::FromUTF8(path));
    TellSelection();
}

void FileTreeDialog::SelectFilterIndex(int index) {
    types_->SetSelection(index - 1);
    wxCommandEvent event(wxEVT_CHOICE, types_->GetId());
    event.SetEventObject(types_);
    event.SetInt(index - 1);
    types_->GetEventHandler()->ProcessEvent(event);
}

void FileTreeDialog::Accept() {
    if (IsModal()) EndModal(wxID_OK);
}
