/*
 * Builds engine error texts from the literal message, or from a format filled from arguments,
 * followed by " - Native error: " and the code. The literal-message constructor zero-pads the code
 * to five digits; the formatting one pads it with spaces.
 */
#include "engine/core/qvx_exception.h"

#include <exception>
#include <string>

namespace qvx {
namespace {

constexpr std::string_view kNativeErrorSeparator = " - Native error: ";

// Any std::exception from rtl::Format, such as a count or type mismatch, yields the raw format
// with a marker appended.
std::string FormattedOrMarked(std::string_view format, std::span<const rtl::FormatArg> args) {
  try {
    return rtl::Format(format, args);
  } catch (const std::exception&) {
    // Whatever went wrong in formatting, the error itself must still be raised.
    return std::string(format) + " Arguments are invalid!";
  }
}

}  // namespace

EQVXException::EQVXException(int32_t native_error, std::string_view message)
    : rtl::Exception(std::string(message) + std::string(kNativeErrorSeparator) +
                     rtl::Format("%.5d", {native_error})),
      native_error_(native_error) {}

EQVXException::EQVXException(int32_t native_error, std::string_view format,
                             std::span<const rtl::FormatArg> args)
    : rtl::Exception(FormattedOrMarked(format, args) + std::string(kNativeErrorSeparator) +
                     rtl::Format("%5d", {native_error})),
      native_error_(native_error) {}

}  // namespace qvx
