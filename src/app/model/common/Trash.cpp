/*
 * Keeps the process's wastebasket as a plain pointer, with a fallback that refuses each file while
 * none is set.
 */
#include "Trash.h"

namespace {

class NoTrash final : public Trash {
public:
    std::vector<Failure> MoveToTrash(const std::vector<std::string>& paths) override {
        std::vector<Failure> failed;
        failed.reserve(paths.size());
        for (const std::string& path : paths) failed.push_back({path, "There is no wastebasket."});
        return failed;
    }
};

NoTrash gNoTrash;
Trash* gTrash = nullptr;

} // namespace

Trash& Trash::Current() { return gTrash ? *gTrash : gNoTrash; }

// The caller keeps ownership; null brings the fallback back.
void Trash::SetCurrent(Trash* trash) { gTrash = trash; }
