#pragma once
// TCompoundDocument: a compound document being built in memory, with its streams at the root.
// Streams are written (and may be read and patched) freely until the document is saved, to a
// stream of the caller or to a file. Writing only: there is no reading of existing documents.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/compound_file/compound_stream.h"
#include "platform/rtl/stream.h"

namespace compound_file {

class TCompoundDocument {
 public:
  TCompoundDocument();
  ~TCompoundDocument();
  TCompoundDocument(const TCompoundDocument&) = delete;
  TCompoundDocument& operator=(const TCompoundDocument&) = delete;

  // Adds an empty stream at the root. Raises EOleSysError: STG_E_INVALIDNAME for a name the
  // format does not allow, STG_E_FILEALREADYEXISTS for a name taken (case ignored).
  TCompoundStream& CreateStream(std::u16string_view name);
  // The stream of that name (case ignored), or nullptr.
  TCompoundStream* FindStream(std::u16string_view name);
  size_t StreamCount() const { return streams_.size(); }

  // Bytes the saved document takes.
  uint64_t FileSize() const;
  // Writes the whole document at the sink's position.
  void SaveToStream(rtl::TStream& sink) const;
  // Writes the document to a new file beside path and renames it over path only when all of it
  // is written and flushed: a failure leaves whatever file was there before untouched.
  void SaveToFile(const std::string& path) const;

 private:
  std::vector<std::unique_ptr<TCompoundStream>> streams_;
};

}  // namespace compound_file
