/*
 * Lets a test run shell code without a desktop: the test sets the answers through constructor
 * arguments or public members, runs the code, then reads what was recorded. Four of the five
 * classes pass themselves to their base's SetCurrent on construction and null on destruction.
 * Null, not the earlier instance, is passed, so keep one of each kind alive at a time.
 * FakeDialogView registers nowhere and has to be handed over directly.
 */
#pragma once
// Stand-ins for the shell's seams: a settings store in memory that records
// every write, a fixed display, a dialog made of a table of controls, and
// message boxes that record what they would show.
#include "DialogView.h"
#include "DisplayGeometry.h"
#include "MessageBoxService.h"
#include "ProfileStore.h"
#include "ProgramLauncher.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class FakeProfileStore : public ProfileStore {
public:
    using Key = std::pair<std::string, std::string>;
    FakeProfileStore() { ProfileStore::SetCurrent(this); }
    ~FakeProfileStore() override { ProfileStore::SetCurrent(nullptr); }

    int GetInt(const std::string& section, const std::string& name, int defaultValue) override {
        // Logged before the lookup, so a question for a missing value is recorded too.
        reads.push_back({section, name});
        auto it = values.find({section, name});
        if (it == values.end()) return defaultValue;
        try {
            size_t used = 0;
            const long long v = std::stoll(it->second, &used);
            // The whole text must be a number that fits 32 bits. "12x" stops after 2 of 3
            // characters and "3000000000" is above INT32_MAX, so both give the default; empty text
            // makes stoll throw and ends there as well.
            if (used != it->second.size() || v < INT32_MIN || v > INT32_MAX) return defaultValue;
            return int(v);
        } catch (...) {
            return defaultValue;
        }
    }
    std::string GetString(const std::string& section, const std::string& name,
                          const std::string& defaultValue) override {
        reads.push_back({section, name});
        auto it = values.find({section, name});
        return it == values.end() ? defaultValue : it->second;
    }
    bool WriteInt(const std::string& section, const std::string& name, int value) override {
        writes.push_back({section, name});
        // Kept as text, so a number written here can be read back through GetString, and GetInt
        // parses it again.
        values[{section, name}] = std::to_string(value);
        return true;
    }
    bool WriteString(const std::string& section, const std::string& name, const std::string& value) override {
        writes.push_back({section, name});
        values[{section, name}] = value;
        return true;
    }

    // Values written together count as one write of the store.
    bool WriteStrings(const std::string& section,
                      const std::vector<std::pair<std::string, std::string>>& namesAndValues) override {
        // Goes up by one for each call, however many pairs it carries.
        ++writesTogether;
        return ProfileStore::WriteStrings(section, namesAndValues);
    }

    // Puts a value in place without an entry in writes, so what a test prepares is not mistaken
    // for a write by the code under test. Set, Has and Value all look only in the "Last Used"
    // section.
    void Set(const std::string& name, const std::string& value) { values[{"Last Used", name}] = value; }
    bool Has(const std::string& name) const { return values.count({"Last Used", name}) != 0; }
    std::string Value(const std::string& name) const {
        auto it = values.find({"Last Used", name});
        // The marker tells a missing value from one stored as empty text.
        return it == values.end() ? std::string("<absent>") : it->second;
    }

    std::map<Key, std::string> values;
    std::vector<Key> reads;
    int writesTogether = 0;
    // Keeps each single write in order, repeats included, while values holds only the last text
    // for a key.
    std::vector<Key> writes;
};

class FakeDisplay : public DisplayGeometry {
public:
    FakeDisplay(IntRect screen, IntRect work) : screen_(screen), work_(work) { DisplayGeometry::SetCurrent(this); }
    ~FakeDisplay() override { DisplayGeometry::SetCurrent(nullptr); }
    IntRect PrimaryScreen() override { return screen_; }
    IntRect PrimaryWorkArea() override { return work_; }

private:
    IntRect screen_, work_;
};

class FakeMessageBoxes : public MessageBoxService {
public:
    FakeMessageBoxes() { MessageBoxService::SetCurrent(this); }
    ~FakeMessageBoxes() override { MessageBoxService::SetCurrent(nullptr); }
    // The answer is OK whichever buttons were asked for; only the text is kept, not the second
    // argument or the buttons.
    int Show(const std::string& text, const std::string&, Buttons) override {
        shown.push_back(text);
        return kAnswerOk;
    }
    std::vector<std::string> shown;
};

class FakeLauncher : public ProgramLauncher {
public:
    explicit FakeLauncher(std::string answer) : answer_(std::move(answer)) { ProgramLauncher::SetCurrent(this); }
    ~FakeLauncher() override { ProgramLauncher::SetCurrent(nullptr); }
    // Gives the same answer for every type; asked shows which types were queried.
    std::string DefaultApplicationFor(const std::string& mimeType) override {
        asked.push_back(mimeType);
        return answer_;
    }
    std::vector<std::string> asked;

private:
    std::string answer_;
};

// Controls come into being on first use: operator[] adds a default one even when a getter asks, so
// an id never set up reads as enabled, shown, unchecked, with no text and no selection.
class FakeDialogView : public DialogView {
public:
    struct Control {
        std::string text;
        bool enabled = true;
        bool shown = true;
        int check = 0;
        std::vector<std::string> list;
        int selection = -1;
    };
    std::string GetItemText(int id) override { return controls[id].text; }
    void SetItemText(int id, const std::string& text) override { controls[id].text = text; }
    void EnableItem(int id, bool enable) override { controls[id].enabled = enable; }
    bool IsItemEnabled(int id) override { return controls[id].enabled; }
    void ShowItem(int id, bool show) override { controls[id].shown = show; }
    int GetCheck(int id) override { return controls[id].check; }
    void SetCheck(int id, int check) override { controls[id].check = check; }
    void FocusItem(int id) override { focus = id; }
    void SetCaption(const std::string& text) override { caption = text; }
    void ClearList(int id) override {
        controls[id].list.clear();
        // Reset with the list, or the old index would point past the end of the emptied list.
        controls[id].selection = -1;
    }
    void AddListItem(int id, const std::string& text) override { controls[id].list.push_back(text); }
    int GetListSelection(int id) override { return controls[id].selection; }
    void SetListSelection(int id, int index) override {
        Control& c = controls[id];
        // An index outside the list clears the selection: with three items 2 is kept, while 3 or
        // -1 gives -1.
        c.selection = index >= 0 && index < int(c.list.size()) ? index : -1;
    }
    // An index out of range throws std::out_of_range; -1 does too, as it turns into a huge size_t.
    std::string GetListItemText(int id, int index) override { return controls[id].list.at(size_t(index)); }
    int GetListCount(int id) override { return int(controls[id].list.size()); }
    // Only sets the flag, so the controls can still be checked afterwards.
    void EndAsCancel() override { ended = true; }

    std::map<int, Control> controls;
    std::string caption;
    int focus = 0;
    bool ended = false;
};
