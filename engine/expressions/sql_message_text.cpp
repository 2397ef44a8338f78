/*
 * Gives the text of one command token for error messages, masking the token that directly follows
 * the PASSWORD keyword.
 */
#include "engine/expressions/sql_message_text.h"

namespace qvx {

std::string TokenTextForMessage(const TSQLCommand& command, int32_t position) {
  if (position < 0 || position >= command.TokenCount()) return {};
  const TToken& token = command.Tokens[static_cast<size_t>(position)];
  // Position 0 has no token before it, so the first token is never masked.
  if (position > 0 && TokenIsKeyword(command.Tokens[static_cast<size_t>(position - 1)], kwPassword))
    return "*****";
  return token.Text;
}

}  // namespace qvx
