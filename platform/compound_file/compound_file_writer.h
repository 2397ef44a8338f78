#pragma once
// Writes a compound document in the published compound file binary format, version 3: 512-byte
// sectors, a mini stream of 64-byte sectors for streams below 4096 bytes, DIFAT sectors when
// the FAT outgrows the 109 places of the header. The output carries no time stamps and no
// leftover memory: the same streams always give the same bytes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/rtl/stream.h"

namespace compound_file {

// One stream at the root of the document: its name and its bytes (below 4 GiB).
struct CompoundStreamData {
  std::u16string name;
  std::span<const uint8_t> bytes;
};

// The bytes the document will take: 512 for the header plus 512 per sector.
uint64_t CompoundFileSize(const std::vector<CompoundStreamData>& streams);

// Writes the document at the sink's position. Names must be valid and distinct (the document
// class checks them); raises EOleSysError for a document the format cannot address, and the
// sink's own errors when it refuses bytes.
void WriteCompoundFile(const std::vector<CompoundStreamData>& streams, rtl::TStream& sink);

}  // namespace compound_file
