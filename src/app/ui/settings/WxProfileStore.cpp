/*
 * Keeps the settings in memory as a wxFileConfig filled once at construction; reads answer from it
 * and do not go back to the file. A write changes the memory copy first, then Save has WriteFile
 * put out the whole configuration, with plain spaces restored inside names, through a temporary
 * file. When only the file step fails, the write returns false but later reads still see the new
 * value. The first error is held until TakeWriteFailure hands it over.
 */
#include "WxProfileStore.h"

#include "CLocaleText.h"
#include "RegularFile.h"

#include <wx/fileconf.h>
#include <wx/mstream.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// The leading slash makes the path absolute, so the configuration's current group has no effect on
// it.
wxString Key(const std::string& section, const std::string& name) {
    return "/" + wxString::FromUTF8(section) + "/" + wxString::FromUTF8(name);
}

// The whole text must be one number: " 42 " gives 42, while "42px", blank text and "3000000000"
// return false and leave value untouched.
bool ParseInt32(const std::string& text, int& value) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return false;
    const std::string t = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
    // reject a good number.
    errno = 0;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (end == t.c_str() || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = int(v);
    return true;
}

// The name part of a line with "\ " made a plain space, except at its ends.
std::string UnescapeName(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 1 < name.size()) {
            const bool interior = name[i + 1] == ' ' && i > 0 && i + 2 < name.size();
            if (interior) {
                out += ' ';
            } else {
                out += name[i];
                out += name[i + 1];
            }
            // Steps over the escaped character too, so the second backslash of a pair does not
            // start another escape.
            ++i;
        } else {
            out += name[i];
        }
    }
    return out;
}

} // namespace

WxProfileStore::WxProfileStore(const std::filesystem::path& file) : file_(file) {
    // The settings are read only from a regular file: another kind would
    // hold the start in its open or its reads.
    std::string text;
    if (std::FILE* in = lumora::RegularFile::fopen(file_.string(), "rb")) {
        char chunk[4096];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) text.append(chunk, got);
        std::fclose(in);
    }
    // The stream reads straight from text, which must live until the configuration has been built
    // from it.
    wxMemoryInputStream stream(text.data(), text.size());
    config_ = std::make_unique<wxFileConfig>(stream, wxConvUTF8);
    // Stored paths hold '$' and '%' as they are.
    config_->SetExpandEnvVars(false);
}

// Defined here because the header only declares wxFileConfig, and unique_ptr needs the full type
// to delete it.
WxProfileStore::~WxProfileStore() = default;

int WxProfileStore::GetInt(const std::string& section, const std::string& name, int defaultValue) {
    wxString text;
    if (!config_->Read(Key(section, name), &text)) return defaultValue;
    int value = 0;
    return ParseInt32(text.utf8_string(), value) ? value : defaultValue;
}

std::string WxProfileStore::GetString(const std::string& section, const std::string& name,
                                      const std::string& defaultValue) {
    wxString text;
    if (!config_->Read(Key(section, name), &text)) return defaultValue;
    return text.utf8_string();
}

bool WxProfileStore::WriteInt(const std::string& section, const std::string& name, int value) {
    if (!config_->Write(Key(section, name), wxString::FromUTF8(FormatCLocale("%d", value)))) return false;
    return Save();
}

bool WxProfileStore::WriteString(const std::string& section, const std::string& name, const std::string& value) {
    if (!config_->Write(Key(section, name), wxString::FromUTF8(value))) return false;
    return Save();
}

bool WxProfileStore::WriteStrings(const std::string& section,
                                  const std::vector<std::pair<std::string, std::string>>& namesAndValues) {
    // One Save follows the loop, so the file is replaced once for the whole list rather than once
    // per pair.
    for (const auto& [name, value] : namesAndValues)
        if (!config_->Write(Key(section, name), wxString::FromUTF8(value))) return false;
    return Save();
}

std::string WxProfileStore::UnescapeNames(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool newline = end != std::string::npos;
        if (!newline) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] == '[') {
            const size_t close = line.rfind(']');
            if (close != std::string::npos && close > first)
                line = line.substr(0, first + 1) + UnescapeName(line.substr(first + 1, close - first - 1)) +
                       line.substr(close);
        } else if (first != std::string::npos && line[first] != '#' && line[first] != ';') {
            // The name ends at the first '=' that is not escaped.
            size_t eq = std::string::npos;
            // In "a\=b=c" the first '=' is skipped with its backslash and the name ends at the
            // second; the value after it is copied unchanged.
            for (size_t i = first; i < line.size(); ++i) {
                if (line[i] == '\\') {
                    ++i;
                } else if (line[i] == '=') {
                    eq = i;
                    break;
                }
            }
            if (eq != std::string::npos) line = UnescapeName(line.substr(0, eq)) + line.substr(eq);
        }
        out += line;
        if (newline) out += '\n';
    }
    return out;
}

// Zero means no failure since the last call; -1 stands for one that came without an errno.
int WxProfileStore::TakeWriteFailure() {
    const int why = writeFailure_;
    writeFailure_ = 0;
    return why;
}

bool WxProfileStore::Save() {
    int why = 0;
    if (WriteFile(why)) return true;
    // The first failure is the one told: later ones have the same cause.
    if (writeFailure_ == 0) writeFailure_ = why != 0 ? why : -1;
    return false;
}

bool WxProfileStore::WriteFile(int& why) {
    wxMemoryOutputStream stream;
    if (!config_->Save(stream, wxConvUTF8)) return false;
    const size_t size = stream.GetLength();
    std::string text(size, '\0');
    stream.CopyTo(text.data(), size);
    text = UnescapeNames(text);

    // A settings file that is a link stays one: the file it names is
    // replaced.
    std::error_code ec;
    std::filesystem::path target = file_;
    if (std::filesystem::is_symlink(file_, ec)) {
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(file_, ec);
        if (!ec) target = resolved;
    }
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    // The temporary file lies beside the target because rename cannot cross file systems; mkstemp
    // writes the real name into temp, which rename and unlink use later.
    std::string temp = target.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        why = errno;
        return false;
    }
    // The settings file may hold folder names: the user's own.
    ::fchmod(fd, 0600);
    bool ok = true;
    // A write may take only part: if 4096 of 10000 bytes go out, the next starts at 4096. Zero
    // bytes counts as a full disk, so the loop ends.
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok)
            done += size_t(n);
        else
            why = n < 0 ? errno : ENOSPC;
    }
    // The data is flushed before the rename, so the new name does not reach the disk ahead of its
    // contents. Testing ok keeps an earlier error from being overwritten.
    if (::fsync(fd) != 0 && ok) {
        ok = false;
        why = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        why = errno;
    }
    // The old file stays whole: only a complete new one replaces it.
    if (!ok) ::unlink(temp.c_str());
    return ok;
}
