#pragma once
// The grid colours znhost keeps for its plug-ins in its shared block, in one place, so that the
// tests that show the module's window show it in the host's colours.
#include <cstddef>
#include <cstdint>

#include "rtl/SharedMemory.h"
#include "zn/HostContract.h"

// 0x00BBGGRR: white rows, light blue-grey even rows, a soft blue selection, and dark red text for
// records waiting for review.
inline constexpr struct {
    size_t offset;
    uint32_t color;
} kHostGridColors[] = {
    {kRowColorOffset, 0x00FFFFFF},
    {kEvenRowColorOffset, 0x00F7EFE6},
    {kSelectedRowColorOffset, 0x00E9C99F},
    {kUnreviewedFontColorOffset, 0x000000C0},
};

// Writes the colours into an open block of at least kSharedBlockSize bytes, little-endian.
inline void WriteHostGridColors(TSharedBlock& block) {
    auto* bytes = static_cast<uint8_t*>(block.Data());
    for (const auto& c : kHostGridColors)
        for (int i = 0; i < 4; ++i)
            bytes[c.offset + i] = static_cast<uint8_t>(c.color >> (8 * i));
}
