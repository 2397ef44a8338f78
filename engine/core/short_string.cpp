/*
 * Fits text into the stored short-string form and moves it through a stream. ToShortString cuts
 * text to 255 bytes without splitting a UTF-8 character; the writer stores the cut text as one
 * length byte and then the bytes, and the reader takes them back in the same order.
 */
#include "engine/core/short_string.h"

#include "engine/core/qvx_exception.h"
#include "engine/core/stream_checked.h"
#include "engine/core/stream_integers.h"

namespace qvx {

std::string ToShortString(std::string_view text) {
  if (text.size() <= static_cast<size_t>(kShortStringCapacity)) return std::string(text);
  // Example: with a two-byte character at bytes 254 and 255, text[255] is a continuation byte, so
  // cut goes back to 254, the lead byte, and 254 bytes are kept.
  size_t cut = kShortStringCapacity;
  // Step back over continuation bytes so that the cut falls between two characters.
  while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut));
}

void WriteShortString(rtl::TStream& stream, std::string_view text, int32_t length_error,
                      int32_t chars_error) {
  const std::string fitted = ToShortString(text);
  // ToShortString keeps the size at 255 or less, so it fits the length byte.
  StreamWriteUInt8(stream, static_cast<uint8_t>(fitted.size()), length_error);
  if (!fitted.empty())
    StreamWriteChecked(fitted.data(), static_cast<int32_t>(fitted.size()), stream, chars_error);
}

std::string ReadShortString(rtl::TStream& stream, int32_t length_error, int32_t chars_error) {
  const uint8_t length = StreamReadUInt8(stream, length_error);
  std::string text(length, '\0');
  if (length > 0) StreamReadChecked(text.data(), length, stream, chars_error);
  return text;
}

void RaiseInvalidStreamValue(std::string_view what, int64_t value, int32_t native_error) {
  throw EQVXException(native_error, "Invalid %s = %d read from stream",
                      {std::string(what), static_cast<long long>(value)});
}

}  // namespace qvx
