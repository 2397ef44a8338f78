#pragma once
// CRC32: the engine's checksum of stored blocks and pages. It is the reflected CRC with the
// polynomial 0xEDB88320 and the standard table, continued from crc, without the inversions
// before and after that the usual CRC-32 applies. Every engine use starts from 0, so the values
// differ from the usual CRC-32: "abc" gives 0xCA6598D0 and any run of zero bytes gives 0.

#include <cstdint>

namespace qvx {

// A null buffer or a count of 0 or less returns crc unchanged.
uint32_t CRC32(uint32_t crc, const void* buffer, int64_t count);

}  // namespace qvx
