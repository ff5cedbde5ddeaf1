/*
 * Writes the given rows as tab-separated text, has u16gen turn them into a table and loads its
 * French column for the object's lifetime. Check ok() first: when the generator fails, nothing is
 * loaded.
 */
#pragma once
// A translation file written by the program's own u16gen, with a French
// column for a few texts, loaded as the language table.
#include "LocalizedStrings.h"
#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

class FrenchTable {
public:
    explicit FrenchTable(const std::vector<std::pair<std::string, std::string>>& rows) {
        const auto tsv = dir_.path() / "table.tsv";
        std::ofstream out(tsv);
        for (const auto& [key, french] : rows)
            // id, key, note, English, Chinese, French
            out << "-\t" << Escape(key) << "\t\t" << Escape(key) << "\t\t" << Escape(french) << "\n";
        // Closed before the generator starts, since buffered rows might not be on disk yet.
        out.close();
        const auto u16 = dir_.path() / "LumoraUIStrings.u16";
        const std::string command = std::string(LUMORA_U16GEN) + " " + tsv.string() + " " + u16.string();
        ok_ = std::system(command.c_str()) == 0;
        if (ok_) NimbalCore::LoadLocalizedStrings(NimbalCore::FilePathSpec(u16.string()), NimbalCore::kColumnFrench);
    }
    // Runs before dir_ is destroyed, so the folder is still there for the empty table.
    ~FrenchTable() {
        // Back to a table with no translations.
        std::ofstream(dir_ / "empty.tsv") << "";
        const std::string command =
            std::string(LUMORA_U16GEN) + " " + (dir_ / "empty.tsv") + " " + (dir_ / "empty.u16");
        if (std::system(command.c_str()) == 0)
            NimbalCore::LoadLocalizedStrings(NimbalCore::FilePathSpec(dir_ / "empty.u16"), NimbalCore::kColumnEnglish);
    }
    FrenchTable(const FrenchTable&) = delete;
    FrenchTable& operator=(const FrenchTable&) = delete;
    bool ok() const { return ok_; }

    // Keeps each text within one field of one row, as a raw tab or line break would split it.
    // Backslashes are doubled so that a typed backslash and t stays distinct from an escaped tab.
    static std::string Escape(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '\\')
                out += "\\\\";
            else if (c == '\t')
                out += "\\t";
            else if (c == '\n')
                out += "\\n";
            else
                out += c;
        }
        return out;
    }

private:
    lumora::test::TempFolder dir_;
    bool ok_ = false;
};
