#pragma once
// Where the numbered settings and the window placements are kept: values by
// section and value name, each an integer or a text, as the program's
// profile functions see them. The program installs the settings file's
// store at start-up; tests install a store of their own.
#include <string>
#include <utility>
#include <vector>

class ProfileStore {
public:
    virtual ~ProfileStore() = default;

    // The stored integer, or defaultValue when the value is absent or does
    // not read as a 32-bit integer.
    virtual int GetInt(const std::string& section, const std::string& name, int defaultValue) = 0;
    // The stored text, or defaultValue when the value is absent.
    virtual std::string GetString(const std::string& section, const std::string& name,
                                  const std::string& defaultValue) = 0;
    // Each write reaches the store before it returns; false when it did not.
    virtual bool WriteInt(const std::string& section, const std::string& name, int value) = 0;
    virtual bool WriteString(const std::string& section, const std::string& name, const std::string& value) = 0;
    // Several texts of one section, reaching the store together (a store
    // kept in a file writes it once, not once a value); false when any
    // did not.
    virtual bool WriteStrings(const std::string& section,
                              const std::vector<std::pair<std::string, std::string>>& namesAndValues) {
        bool all = true;
        for (const auto& [name, value] : namesAndValues) all = WriteString(section, name, value) && all;
        return all;
    }

    // Where the store keeps the values, as the user would look for it
    // (the settings file's path); empty for a store of no place.
    virtual std::string Location() const { return std::string(); }
    // The errno of the first write since the last look that did not reach
    // the store: 0 when every one did, -1 for a failure the system gave no
    // reason for. The look forgets it.
    virtual int TakeWriteFailure() { return 0; }
    // Tells the user once, in a message, that settings did not reach the
    // current store and why; nothing when every write reached it. The old
    // values stay as the store last kept them.
    static void TellWriteFailure();

    // The process-wide store; a store that keeps nothing until one is set.
    static ProfileStore& Current();
    // Installs a store (null goes back to the one that keeps nothing); the
    // caller keeps ownership.
    static void SetCurrent(ProfileStore* store);
};
