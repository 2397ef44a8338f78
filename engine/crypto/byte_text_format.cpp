/*
 * Each pointer-and-length entry point resolves its input to a string_view and hands it to the
 * virtual Decode, Encode or IsValid. The base class implementations copy the bytes unchanged and
 * accept any text.
 */
#include "engine/crypto/byte_text_format.h"

#include <cstring>

namespace crypto {

std::string_view TByteTextFormat::Resolve(const char* text, int32_t length) const {
  if (text == nullptr || length == 0) return {};
  // A format that answers true scans with strlen, so its text must then end in a zero byte. The
  // base class answers false, so it gives an empty result.
  if (length < 0) {
    if (!NegativeLengthMeansZeroTerminated()) return {};
    return std::string_view(text, std::strlen(text));
  }
  return std::string_view(text, static_cast<size_t>(length));
}

std::string TByteTextFormat::TextToBinary(const char* text, int32_t length) const {
  return Decode(Resolve(text, length));
}

std::string TByteTextFormat::BinaryToText(const char* data, int32_t length) const {
  return Encode(Resolve(data, length));
}

bool TByteTextFormat::IsValidText(const char* text, int32_t length, bool for_decoding) const {
  return IsValid(Resolve(text, length), for_decoding);
}

std::string TByteTextFormat::GetName() const {
  return "copy Input to Output";
}

int32_t TByteTextFormat::GetFormatCode() const {
  return 1;
}

std::string_view TByteTextFormat::GetAlphabet() const {
  return {};
}

std::string TByteTextFormat::Decode(std::string_view text) const {
  return std::string(text);
}

std::string TByteTextFormat::Encode(std::string_view data) const {
  return std::string(data);
}

// For the copy every text is valid, whatever the direction.
bool TByteTextFormat::IsValid(std::string_view, bool) const {
  return true;
}

}  // namespace crypto
