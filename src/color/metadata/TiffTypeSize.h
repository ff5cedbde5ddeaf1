#pragma once
#include <cstdint>

namespace NimbalCore {

// Bytes the TIFF builder writes for one value of a field type; 0 for a type we
// do not know. It differs from a file's own sizes only for FLOAT, which counts
// 8 because the builder stores every FLOAT as a RATIONAL. Readers of files
// size values with lumora::tiff::TypeSize.
uint32_t TiffTypeSize(uint16_t type);

} // namespace NimbalCore
