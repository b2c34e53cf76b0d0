#pragma once
// The pixel size a JPEG's frame header states, read from the first bytes
// alone: walking the markers costs microseconds, where feeding a decoder
// until it reports the size costs a millisecond for a large page.
//
// Thread-safety: any thread (no state).

#include <cstddef>
#include <optional>

#include "Platform/UIKit/Image.h"

namespace ui {

// nullopt when data is no JPEG, or holds no frame header before its first
// scan or its end (the caller then asks the decoder).
std::optional<PixelSize> jpegHeaderPixelSize(const unsigned char* data, std::size_t size);

}  // namespace ui
