#pragma once
// Running a coding object (and so its whole chain) over a buffer, a stream, a file or a
// string under an action code. Each operation wraps the chain steps: BeginProcessing, then
// ProcessBlock over the data, then EndProcessing, which runs also when a step in between fails.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/crypto/coding_chain.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/stream.h"

namespace crypto {

// Processes size bytes at buffer in place; returns size.
int32_t ProcessBuffer(TCodingChain& chain, void* buffer, int32_t size, TCodingAction action);

// Processes count bytes from source's position (a negative count: the whole source from its
// start) in chunks of 4096 bytes, writing each chunk back to dest at dest's position. With no
// dest the source is the destination, processed in place. caDigest writes nothing.
// With no source nothing happens.
void ProcessStream(TCodingChain& chain, rtl::TStream* source, rtl::TStream* dest, TCodingAction action,
                   int64_t count);

// Processes the file source_name into dest_name, created anew. A blank dest_name, or a name of
// the same file (the same name, or another name of it: a link, as the file identity tells),
// processes the source in place. caDigest only reads the source. The files are those of files.
void ProcessFile(TCodingChain& chain, const std::string& source_name, const std::string& dest_name,
                 TCodingAction action, rtl::FileSystem& files = rtl::PosixFileSystem());

// Processes the bytes of text and returns them as text of the format (DefaultFormatCode for
// -1). For caDecrypt the text is decoded from the format first and the processed bytes are
// returned as they are. An empty text gives an empty result.
std::string ProcessString(TCodingChain& chain, std::string_view text, TCodingAction action,
                          int32_t format_code);

// The process-wide progress callback of stream processing (Current of Maximal bytes; 0 of 0
// at the end). It is unset unless a caller sets it. With a receiver, the callback is called
// only while the receiver lives. It may be set from any thread: each run of ProcessStream takes
// the setting once, so all its reports go to one callback.
using TProtectionProgress = std::function<void(TCodingChain& sender, int64_t current, int64_t maximal)>;
void SetProtectionProgress(TProtectionProgress callback);
void SetProtectionProgress(TProtectionProgress callback, std::weak_ptr<const void> receiver);

void ReportProgress(TCodingChain& sender, int64_t current, int64_t maximal);

}  // namespace crypto
