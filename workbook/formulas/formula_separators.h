#pragma once
// The two characters that formula text uses besides its operators: the list separator between
// function arguments (and of the union operator) and the decimal separator of numbers. A
// workbook pins them in its formula handler so that the same text gives the same tokens on every
// machine; they are never read from the process locale.

namespace workbook {

struct TFormulaSeparators {
  char16_t list = u',';
  char16_t decimal = u'.';
};

}  // namespace workbook
