/*
 * Builds a compound document in memory: CreateStream checks the name, refuses a second stream
 * whose name matches one already there with case ignored, and appends an owned stream in creation
 * order. FileSize, SaveToStream and SaveToFile each turn the streams into name-and-bytes pairs
 * through StreamData and hand them to the compound-file writer, so the computed size and the saved
 * bytes come from the same snapshot.
 */
#include "platform/compound_file/compound_document.h"

#include "platform/compound_file/compound_file_writer.h"
#include "platform/compound_file/ole_error.h"
#include "platform/compound_file/replacing_file.h"
#include "platform/compound_file/stream_name.h"

namespace compound_file {
namespace {

std::vector<CompoundStreamData> StreamData(const std::vector<std::unique_ptr<TCompoundStream>>& streams) {
  std::vector<CompoundStreamData> data;
  data.reserve(streams.size());
  for (const auto& stream : streams) data.push_back({stream->Name(), stream->Bytes()});
  return data;
}

}  // namespace

TCompoundDocument::TCompoundDocument() = default;
TCompoundDocument::~TCompoundDocument() = default;

TCompoundStream& TCompoundDocument::CreateStream(std::u16string_view name) {
  CheckStreamName(name);
  if (FindStream(name) != nullptr) {
    throw EOleSysError("A stream of that name already exists", STG_E_FILEALREADYEXISTS);
  }
  // Each stream sits behind its own unique_ptr, so the reference returned here stays valid when
  // later calls grow the vector.
  streams_.push_back(std::make_unique<TCompoundStream>(name));
  return *streams_.back();
}

TCompoundStream* TCompoundDocument::FindStream(std::u16string_view name) {
  for (const auto& stream : streams_) {
    if (CompareStreamNames(stream->Name(), name) == 0) return stream.get();
  }
  return nullptr;
}

uint64_t TCompoundDocument::FileSize() const {
  return CompoundFileSize(StreamData(streams_));
}

void TCompoundDocument::SaveToStream(rtl::TStream& sink) const {
  WriteCompoundFile(StreamData(streams_), sink);
}

void TCompoundDocument::SaveToFile(const std::string& path) const {
  const std::vector<CompoundStreamData> data = StreamData(streams_);
  WriteReplacingFile(path, [&](rtl::TStream& sink) { WriteCompoundFile(data, sink); });
}

}  // namespace compound_file
