/*
 * Turns a file dialog's selection into a folder, and that folder into the text and state of the
 * dialog's button. While the user browses, the path goes through TrackedFolder and
 * FolderButtonFor; AcceptedFolder gives it its last form when the button is pressed, and
 * FolderPickerState holds it in between. All of this works on the path's text alone.
 */
#include "FolderPicker.h"

#include "LocalizedText.h"
#include "StringIds.h"
#include "Utf8Text.h"

namespace {

constexpr size_t kLongName = 34;
constexpr size_t kCutName = 32;

// The first %s takes a, the second b, and further ones vanish; %% gives one %. Inserted text is
// not scanned again, so a folder named "50%s" shows as it is.
std::string Format(int id, const std::string& a, const std::string& b = {}) {
    // The texts come from the resources: only their own %s are used.
    std::string text = LoadTranslatedString(id);
    std::string out;
    const std::string* args[] = {&a, &b};
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
            if (next < 2) out += *args[next++];
            ++i;
        } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::string TrackedFolder(const std::string& selection, bool folder) {
    if (selection.empty()) return {};
    if (folder) return selection;
    const size_t slash = selection.rfind('/');
    if (slash == std::string::npos) return {};
    std::string parent = selection.substr(0, slash + 1);
    // "/pics/a.tif" gives "/pics", but "/a.tif" gives "/", which would be empty without its slash.
    if (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    return parent;
}

FolderButtonState FolderButtonFor(FolderPickerKind kind, const std::string& folder) {
    const bool open = kind == FolderPickerKind::Open;
    FolderButtonState state;
    if (folder.empty()) {
        state.text = LoadTranslatedString(open ? IDS_OPEN_FOLDER_AS_CONTACT_SHEET : IDS_SAVE_FILES_IN_FOLDER);
        return state;
    }
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    state.enabled = true;
    // With the trailing slashes gone, only the root has nothing after its last slash.
    if (last.empty()) {
        state.text = Format(open ? IDS_OPEN_ROOT_AS_CONTACT_SHEET : IDS_SAVE_FILES_IN_ROOT, "");
        return state;
    }
    const size_t dot = last.rfind('.');
    std::string name = dot == std::string::npos ? last : last.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : last.substr(dot);
    // Counted in characters, not bytes, and without the extension: 34 stay whole, 35 become 32 and
    // the dots.
    if (Utf8CharacterCount(name) > kLongName) name = Utf8FirstCharacters(name, kCutName) + "...";
    state.text = Format(open ? IDS_OPEN_NAME_AS_CONTACT_SHEET : IDS_SAVE_FILES_IN_NAME, name, extension);
    return state;
}

std::string AcceptedFolder(FolderPickerKind kind, const std::string& folder) {
    if (kind == FolderPickerKind::Open) return folder;
    std::string path = folder;
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

FolderPickerState& FolderPickerState::Of(FolderPickerKind kind) {
    // Indexed by the kind's value, so a new kind needs a larger array.
    static FolderPickerState states[3];
    return states[static_cast<int>(kind)];
}
