/*
 * Supplies the fallback launcher and the base class's defaults: a launcher that overrides only
 * DefaultApplicationFor inherits start methods that refuse with false. Setting null brings the
 * fallback back.
 */
#include "ProgramLauncher.h"

namespace {

class NoPrograms final : public ProgramLauncher {
public:
    std::string DefaultApplicationFor(const std::string&) override { return {}; }
};

NoPrograms gNoPrograms;
ProgramLauncher* gLauncher = nullptr;

} // namespace

bool ProgramLauncher::StartProgram(const std::string&, const std::vector<std::string>&) { return false; }

bool ProgramLauncher::OpenWithAssociatedProgram(const std::string&) { return false; }

ProgramLauncher& ProgramLauncher::Current() { return gLauncher ? *gLauncher : gNoPrograms; }

void ProgramLauncher::SetCurrent(ProgramLauncher* launcher) { gLauncher = launcher; }
