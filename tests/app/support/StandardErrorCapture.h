// What the process writes to standard error while a capture lives (the
// toolkit's warnings go there).
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

namespace gui {

class StandardErrorCapture {
public:
    StandardErrorCapture() {
        std::fflush(stderr);
        saved_ = dup(2);
        file_ = std::tmpfile();
        if (file_) dup2(fileno(file_), 2);
    }
    ~StandardErrorCapture() { Restore(); }
    std::string Text() {
        Restore();
        std::string text;
        if (!file_) return "no capture file";
        std::rewind(file_);
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
        return text;
    }

private:
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

} // namespace gui
