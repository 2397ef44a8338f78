/*
 * Keeps one process-wide list of byte/text formats keyed by numeric code, and encodes or decodes
 * text by looking a code up in it. The list is built on the first call to TheFormatList from six
 * function-local static format objects. Every read or change of the list holds its mutex, but
 * FindStringFormat and FormatRegistry release the lock before the caller uses the pointer or copy
 * they return. EncodeAsText and DecodeFromText resolve the code through RequireFormat, check the
 * input with IsValidText and then convert. The pointer-and-length overloads only turn their
 * arguments into a string_view first.
 */
#include "engine/crypto/string_format_registry.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/crypto/base64_format.h"
#include "engine/crypto/crypto_errors.h"
#include "engine/crypto/hex_format.h"
#include "engine/crypto/uu_format.h"

namespace crypto {

namespace {

struct FormatList {
  std::mutex mutex;
  std::vector<const TByteTextFormat*> formats;
};

// Function-local statics are initialised exactly once, even when the first calls race, so the six
// formats and the list exist before any registration or lookup can touch them.
FormatList& TheFormatList() {
  static const TByteTextFormat copy_format{};
  static const THexFormat hex_format{};
  static const THexLowerFormat hex_lower_format{};
  static const TBase64Format base64_format{};
  static const TUUFormat uu_format{};
  static const TXXFormat xx_format{};
  // The empty braces default-construct the mutex, and the order of the pointers fixes the registry
  // order that FormatRegistry reports.
  static FormatList registry{
      {}, {&copy_format, &hex_format, &hex_lower_format, &base64_format, &uu_format, &xx_format}};
  return registry;
}

// Shares FindStringFormat's mapping of -1 to the default code. Any other unknown code throws, for
// example 17 gives the message String Format "17" not exists.
const TByteTextFormat& RequireFormat(int32_t code) {
  const TByteTextFormat* format = FindStringFormat(code);
  if (format == nullptr) throw EByteTextFormat("String Format \"" + std::to_string(code) + "\" not exists.");
  return *format;
}

}  // namespace

std::vector<const TByteTextFormat*> FormatRegistry() {
  FormatList& registry = TheFormatList();
  // Returning the vector by value lets callers iterate without holding the lock while another
  // thread registers.
  std::lock_guard guard(registry.mutex);
  return registry.formats;
}

void AddStringFormats(std::initializer_list<const TByteTextFormat*> formats) {
  FormatList& registry = TheFormatList();
  std::lock_guard guard(registry.mutex);
  for (const TByteTextFormat* format : formats) {
    if (format == nullptr) continue;
    const int32_t code = format->GetFormatCode();
    // A format reporting -1 is skipped, because -1 is reserved as the lookup alias for
    // DefaultFormatCode.
    if (code == -1) continue;
    const auto existing =
        std::find_if(registry.formats.begin(), registry.formats.end(),
                     [&](const TByteTextFormat* entry) { return entry->GetFormatCode() == code; });
    // Replacing in place keeps the old entry's position, so adding a code-16 format changes index
    // 1 and not the list size. If two formats with the same code are passed in one call, the later
    // one wins.
    if (existing != registry.formats.end()) {
      *existing = format;
    } else {
      registry.formats.push_back(format);
    }
  }
}

const TByteTextFormat* FindStringFormat(int32_t code) {
  // -1 is mapped before the search, so FindStringFormat(-1) and
  // FindStringFormat(DefaultFormatCode) return the same pointer.
  if (code == -1) code = DefaultFormatCode;
  FormatList& registry = TheFormatList();
  std::lock_guard guard(registry.mutex);
  for (const TByteTextFormat* format : registry.formats) {
    if (format->GetFormatCode() == code) return format;
  }
  return nullptr;
}

std::string EncodeAsText(std::string_view data, int32_t code) {
  // Empty data or code 0 returns before any lookup, so code 0 never throws even though no format
  // is registered under it.
  if (data.empty() || code == 0) return {};
  const TByteTextFormat& format = RequireFormat(code);
  // Encoding also validates its input, with false as the second argument where decoding passes
  // true. Data the format rejects throws instead of being converted.
  if (!format.IsValidText(data, false)) {
    throw EByteTextFormat("Input can not be convert to " + format.GetName() + " Format.");
  }
  return format.BinaryToText(data);
}

std::string DecodeFromText(std::string_view text, int32_t code) {
  if (text.empty() || code == 0) return {};
  const TByteTextFormat& format = RequireFormat(code);
  if (!format.IsValidText(text, true)) {
    throw EByteTextFormat("Input is not an valid " + format.GetName() + " Format.");
  }
  return format.TextToBinary(text);
}

namespace {

// A null pointer or length 0 gives an empty view, and a negative length measures up to the first
// zero byte: "ab\0c" with -1 yields two bytes.
std::string_view Resolve(const char* text, int32_t length) {
  if (text == nullptr || length == 0) return {};
  if (length < 0) return std::string_view(text, std::strlen(text));
  return std::string_view(text, static_cast<size_t>(length));
}

}  // namespace

std::string EncodeAsText(const char* data, int32_t length, int32_t code) {
  return EncodeAsText(Resolve(data, length), code);
}

std::string DecodeFromText(const char* text, int32_t length, int32_t code) {
  return DecodeFromText(Resolve(text, length), code);
}

}  // namespace crypto
