#pragma once
// A file the older raw kind writes (an export, a white-balance file) onto a
// disk that refuses it: the error must keep the system's reason, and an
// older file of the name must stay whole with nothing left beside it.
#include "ScratchMount.h"
#include "ZynTestSupport.h"

#include "FactoryTestSupport.h"
#include "FilePathSpec.h"
#include "YlmErrp.h"
#include "ZynImage.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace zyntest {

struct RefusedWrite {
    lumora::test::Scratch disk;
    // The system's reason the error must keep.
    int why;
};

// The disks every such write is tried on.
inline const RefusedWrite kRefusingDisks[] = {{lumora::test::Scratch::Full, ENOSPC},
                                              {lumora::test::Scratch::ReadOnly, EROFS},
                                              {lumora::test::Scratch::InputOutputError, EIO}};

// Opens source and writes `name` in `out` (mounted as `disk`) through write,
// over an older file of the name. Empty when the write threw `code` with the
// disk's reason and left the older file and the folder as they were; else
// what went wrong.
inline std::string
WriteOntoARefusingDisk(const std::string& source, const lumora::test::TempFolder& out, const std::string& name,
                       const RefusedWrite& disk, int code,
                       const std::function<void(NimbalCore::ZynImage&, const NimbalCore::FilePathSpec&)>& write) {
    const std::string older = "an older file";
    out.write(name, older);
    return lumora::test::InScratch(out.path().string(), disk.disk, [&]() -> std::string {
        if (disk.disk == lumora::test::Scratch::Full) {
            // The scratch disk is mounted empty over the folder.
            out.write(name, older);
            if (!lumora::test::FillUp(out.path().string())) return "the disk did not fill";
        }
        factorytest::KindsScope scope;
        NimbalCore::ImageRef image = OpenFile(source);
        NimbalCore::ZynImage* zyn = Zyn(image);
        if (!zyn) return "not opened";
        std::string wrong;
        try {
            write(*zyn, NimbalCore::FilePathSpec(out.file(name)));
            wrong = "written; ";
        } catch (const YlmErrp& e) {
            if (e.GetCode() != code || e.GetSystemError() != disk.why)
                wrong = "code " + std::to_string(e.GetCode()) + ", errno " + std::to_string(e.GetSystemError()) + "; ";
        }
        if (ReadAll(out.file(name)) != older) wrong += "the old file changed; ";
        std::vector<std::string> names = Names(out);
        names.erase(std::remove(names.begin(), names.end(), ".filler"), names.end());
        if (names != std::vector<std::string>{name}) wrong += "something was left beside it; ";
        return wrong;
    });
}

} // namespace zyntest
