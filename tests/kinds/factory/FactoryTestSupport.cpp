/*
 * Puts the process-wide image pool into a known state for a test and writes small sample files for
 * it to open. The pool and the outcome of the profile check outlive a single test, so KindsScope
 * clears both at its start and again at its end. The writers return the full path of the file,
 * ready for OpenImage, and throw when it cannot be written, so a test stops there instead of
 * failing later on a missing image.
 */
#include "FactoryTestSupport.h"

#include "FinishedTiffWriter.h"
#include "ImageWerks.h"
#include "JpegFixture.h"
#include "NbErrorCodes.h"
#include "ZproWriter.h"
#include "ZyrOldestSample.h"
#include "ZyrWriter.h"

#include <fstream>
#include <stdexcept>

namespace factorytest {

using namespace NimbalCore;

namespace {

// An existing file of the name is replaced. A failed open is caught by the same check, since the
// stream stays in its failed state.
void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace

KindsScope::KindsScope(bool driversFail) {
    ImagePool::DeleteInstance();
    ImageWerks::ResetProfileCheck();
    InstalledImageKinds::Install();
    // The failing starts go in after Install, so they replace what it set up, and before Instance,
    // so the new pool meets them.
    if (driversFail)
        for (ImagePool::Component driver : {ImagePool::Wren3Driver, ImagePool::PloverDriver, ImagePool::Wren4Driver})
            ImagePool::SetComponent(
                driver, [] { return int(NbErrLibraryFailed); }, nullptr);
    ImagePool::Instance();
}

KindsScope::~KindsScope() {
    ImagePool::DeleteInstance();
    // Without this, a test that ran with a profile missing would leave the drivers turned away for
    // the next one.
    ImageWerks::ResetProfileCheck();
}

std::string WriteCameraRaw(const lumora::test::TempFolder& folder, const std::string& name, ZyrSampleOptions options,
                           int tagWord, const std::string& soundKey, bool settingsText) {
    // These two parameters overwrite the same fields of options, so a value set there by the
    // caller is lost.
    options.settingsData = settingsText;
    options.tagWord = tagWord;
    ZyrWriter writer(options.order);
    const ZyrSample::Ifds ifds = ZyrSample::Fill(writer, options);
    // Fill may already have put in a tag 1001; removing it first leaves just the one with the
    // caller's key.
    writer.Remove(ifds.privateIfd, 1001);
    writer.Ascii(ifds.privateIfd, 1001, soundKey);
    const std::string path = folder.file(name);
    Write(path, writer.Build());
    return path;
}

std::string WriteOldestRaw(const lumora::test::TempFolder& folder, const std::string& name) {
    const std::string path = folder.file(name);
    Write(path, ZyrOldestSample::Make(ZyrOldestOptions()));
    return path;
}

std::string WriteJpeg(const lumora::test::TempFolder& folder, const std::string& name, int seed) {
    const std::string path = folder.file(name);
    Write(path, JpegFixture::Encode(JpegFixture::Pattern(24, 16, 3, uint32_t(seed)), 85));
    return path;
}

std::string WriteTiff(const lumora::test::TempFolder& folder, const std::string& name) {
    FinishedTiffSpec spec;
    const std::string path = folder.file(name);
    FinishedTiffWriter::Write(path, spec);
    return path;
}

std::string WriteZpro(const lumora::test::TempFolder& folder, const std::string& name, int modelCode) {
    ZproSpec spec;
    spec.modelCode = modelCode;
    spec.width = 32;
    spec.height = 24;
    spec.SetDefaults();
    const std::string path = folder.file(name);
    if (!WriteZproFile(path, spec)) throw std::runtime_error("cannot write " + path);
    return path;
}

} // namespace factorytest
