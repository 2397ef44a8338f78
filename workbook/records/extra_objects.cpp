/*
 * Holds named byte streams in the order they were added and copies each of them into a compound
 * document as a stream of its own.
 */
#include "workbook/records/extra_objects.h"

#include <string>

#include "platform/compound_file/compound_document.h"
#include "platform/rtl/exception.h"

namespace workbook {

void TExtraObjects::AddStream(std::u16string name, std::vector<uint8_t> bytes) {
  streams_.push_back({std::move(name), std::move(bytes)});
}

const TExtraObjects::KeptStream& TExtraObjects::Items(int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw rtl::ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return streams_[static_cast<size_t>(index)];
}

void TExtraObjects::WriteStreams(compound_file::TCompoundDocument& document) const {
  for (const KeptStream& kept : streams_) {
    rtl::TStream& stream = document.CreateStream(kept.name);
    size_t done = 0;
    while (done < kept.bytes.size()) {
      // Writes in pieces of at most 2^30 bytes, so each count fits the int32_t that WriteBuffer
      // takes.
      const size_t piece = std::min<size_t>(kept.bytes.size() - done, size_t{1} << 30);
      stream.WriteBuffer(kept.bytes.data() + done, static_cast<int32_t>(piece));
      done += piece;
    }
  }
}

}  // namespace workbook
