#pragma once
// EDatabaseError: the error of the data-set layer's own checks, and DatabaseError, which raises
// it with the name of the component it concerns: "<Name>: <text>" when the component has a name,
// the text alone otherwise.

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"

namespace data {

class TComponent;

class EDatabaseError : public rtl::Exception {
  using rtl::Exception::Exception;
};

// The text as DatabaseError would raise it.
std::string DatabaseErrorText(std::string_view message, const TComponent* component = nullptr);

[[noreturn]] void DatabaseError(std::string_view message, const TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(std::string_view format, std::initializer_list<rtl::FormatArg> args,
                                   const TComponent* component = nullptr);
// A required field left empty when its record is posted, named as the user sees it.
[[noreturn]] void RequiredFieldMissing(std::string_view display_name, const TComponent* component);

}  // namespace data
