/*
 * Builds the texts of the data layer's errors and throws them as EDatabaseError. When the
 * component exists and has a name, that name and ": " go before the message. The formatted and
 * required-field helpers all end in DatabaseError, so they all carry the component's name the same
 * way.
 */
#include "platform/data/database_error.h"

#include "platform/data/component.h"

namespace data {

std::string DatabaseErrorText(std::string_view message, const TComponent* component) {
  // With no component, or one with an empty name, the message comes back unchanged. A component
  // named "DSEngine" gives "DSEngine: Circular datalinks are not allowed".
  if (component == nullptr || component->Name().empty()) return std::string(message);
  std::string text = component->Name();
  text += ": ";
  text += message;
  return text;
}

void DatabaseError(std::string_view message, const TComponent* component) {
  throw EDatabaseError(DatabaseErrorText(message, component));
}

void DatabaseErrorFmt(std::string_view format, std::initializer_list<rtl::FormatArg> args,
                      const TComponent* component) {
  DatabaseError(rtl::Format(format, args), component);
}

void RequiredFieldMissing(std::string_view display_name, const TComponent* component) {
  // Names the field by its display name, so the text is "Field 'X' must have a value", led by the
  // component's name when there is one.
  DatabaseErrorFmt("Field '%s' must have a value", {display_name}, component);
}

}  // namespace data
