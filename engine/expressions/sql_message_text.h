#pragma once
// How error messages show the tokens of an SQL text. A password written in the text (the
// string after the PASSWORD keyword) never appears in a message.

#include <cstdint>
#include <string>

#include "engine/expressions/sql_token.h"

namespace qvx {

// The text of the token at position of command, or "" past its end.
std::string TokenTextForMessage(const TSQLCommand& command, int32_t position);

}  // namespace qvx
