#pragma once
// The program's file dialog: a tree of folders and files with the type
// filter, the name field, the type list, and under them the controls of the
// dialog kind. The desktop's own file chooser cannot carry those controls.
#include <wx/dialog.h>

#include <string>
#include <vector>

class wxGenericDirCtrl;
class wxChoice;
class wxSizer;
class wxTextCtrl;

class FileTreeDialog : public wxDialog {
public:
    // filter: "Name|pattern|Name|pattern|" (a trailing "|" or "||" ends it);
    // filterIndex counts from 1.
    FileTreeDialog(wxWindow* parent, const wxString& title, const wxString& okLabel, const std::string& filter,
                   const std::string& initialFolder, int filterIndex);

    // The selection (a file or a folder); with the name field, the file it
    // names.
    std::string GetPath() const;
    // Whether GetPath is a folder, as the tree read it when it listed it:
    // the dialog asks nothing of the file system on the window's thread.
    bool PathIsFolder() const;
    int GetFilterIndex() const;
    // Shows a path as the user would by clicking it.
    void SelectPath(const std::string& path);
    // Picks a type as the user would in the list (counting from 1).
    void SelectFilterIndex(int index);
    // Reads the folders again, keeping the selection: what the user sees
    // when the dialog comes up shows folders made since.
    void RefreshListing();

protected:
    // Adds the kind's controls below the standard ones, then lays out.
    void AddTemplate(wxSizer* sizer);
    // The save pickers' New Folder button (before AddTemplate): makes a
    // folder in the shown one, selects it and lets the user name it.
    void AddNewFolderButton();
    virtual void SelectionChanged(const std::string& /*path*/, bool /*folder*/) {}
    virtual void TypeChanged(int) {}
    // OK or a double-clicked file; the default ends the dialog with OK.
    virtual void Accept();

    wxGenericDirCtrl* tree_ = nullptr;
    wxChoice* types_ = nullptr;
    wxTextCtrl* name_ = nullptr;

private:
    void ApplyFilter(int index);
    // Whether the tree's selection is a folder (false for none).
    bool SelectedFolder() const;
    // The name field's text when it is shown and names a file.
    std::string TypedName() const;
    void TellSelection();
    void MakeNewFolder();

    wxSizer* sizer_ = nullptr;
    std::vector<std::string> patterns_;
};
