/*
 * Converts the lubricator flags and detail to and from a single text column. Encoding always
 * writes three commas and a tilde. Decoding sets each flag wherever its word occurs in the text
 * and takes the detail after the first tilde. LeadingCharacters cuts that detail to a count of
 * characters, not bytes.
 */
#include "app/schema/lubricator_type.h"

#include <cstddef>

#include "platform/data/text_values.h"

namespace app {
namespace {

constexpr std::string_view kLoadFlag = "LOAD";
constexpr std::string_view kSulphurFlag = "SULPHUR";
constexpr std::string_view kRpmFlag = "RPM";
constexpr std::string_view kMepFlag = "MEP";

// The first `count` characters of UTF-8 text, never cutting one of them in two.
std::string_view LeadingCharacters(std::string_view text, size_t count) {
  size_t end = 0;
  while (end < text.size() && count > 0) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    --count;
  }
  return text.substr(0, end);
}

}  // namespace

std::string EncodeLubricatorType(const TLubricatorType& type) {
  std::string text;
  if (type.LoadDependent) text += kLoadFlag;
  text += ',';
  if (type.SulphurDependent) text += kSulphurFlag;
  text += ',';
  if (type.RpmDependent) text += kRpmFlag;
  text += ',';
  if (type.MepDependent) text += kMepFlag;
  text += '~';
  text += data::TrimText(type.Detail);
  return text;
}

TLubricatorType DecodeLubricatorType(std::string_view text) {
  TLubricatorType type;
  type.LoadDependent = text.find(kLoadFlag) != std::string_view::npos;
  type.SulphurDependent = text.find(kSulphurFlag) != std::string_view::npos;
  type.RpmDependent = text.find(kRpmFlag) != std::string_view::npos;
  type.MepDependent = text.find(kMepFlag) != std::string_view::npos;
  size_t tilde = text.find('~');
  if (tilde != std::string_view::npos)
    type.Detail = LeadingCharacters(text.substr(tilde + 1), kLubricatorDetailLength);
  return type;
}

}  // namespace app
