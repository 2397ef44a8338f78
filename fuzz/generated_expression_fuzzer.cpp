// Generated value expressions that mix NULL, texts, integers, floats and dates through CASE,
// COALESCE, concatenation, arithmetic and CAST. Each is parsed twice: one tree is asked for its
// type and size before its value, the other gives its value first and is asked afterwards. Both
// give the same value of the same type (or fail with the same engine error), and asking the type
// and size after the first value changes neither the type nor the next value.
//
// The input is either "T" followed by an expression text, or bytes from which the expression is
// generated: a byte below 128 picks a leaf, any other an operator or function whose operands
// follow.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "engine/core/qvx_exception.h"
#include "engine/expressions/expression.h"
#include "fuzz/fuzz_input.h"
#include "platform/rtl/exception.h"

namespace {

constexpr int kMaxDepth = 4;

class ExpressionWriter {
 public:
  explicit ExpressionWriter(korvex_fuzz::FuzzInput& input) : input_(input) {}

  std::string Value(int depth) {
    static const char* const kLeaves[] = {"NULL",
                                          "0",
                                          "1",
                                          "5",
                                          "2147483647",
                                          "2.5",
                                          "-0.5",
                                          "1E3",
                                          "''",
                                          "'oil'",
                                          "'12'",
                                          "'2.5'",
                                          "DATE '2024-01-31'",
                                          "TIME '10:30:00'",
                                          "TRUE",
                                          "CAST(NULL AS VARCHAR(3))",
                                          "CAST(NULL AS DATE)",
                                          "CAST(NULL AS FLOAT)",
                                          "SUBSTRING(5 FROM 3)",
                                          "(NULL + NULL)"};
    const uint8_t choice = input_.TakeByte();
    if (depth >= kMaxDepth || choice < 128) return kLeaves[choice % std::size(kLeaves)];
    const int next = depth + 1;
    switch (choice % 12) {
      case 0: {
        std::string text = "CASE";
        const int whens = 1 + input_.TakeByte() % 3;
        for (int i = 0; i < whens; ++i) text += " WHEN " + Condition(next) + " THEN " + Value(next);
        if (input_.TakeBool()) text += " ELSE " + Value(next);
        return text + " END";
      }
      case 1: {
        std::string text = "CASE " + Value(next);
        const int whens = 1 + input_.TakeByte() % 3;
        for (int i = 0; i < whens; ++i) text += " WHEN " + Value(next) + " THEN " + Value(next);
        if (input_.TakeBool()) text += " ELSE " + Value(next);
        return text + " END";
      }
      case 2: {
        std::string text = "COALESCE(" + Value(next) + ", " + Value(next);
        if (input_.TakeBool()) text += ", " + Value(next);
        return text + ")";
      }
      case 3:
        return "(" + Value(next) + " + " + Value(next) + ")";
      case 4:
        return "(" + Value(next) + " - " + Value(next) + ")";
      case 5:
        return "(" + Value(next) + " * " + Value(next) + ")";
      case 6:
        return "(" + Value(next) + " || " + Value(next) + ")";
      case 7: {
        static const char* const kTypes[] = {"INTEGER", "FLOAT",    "VARCHAR(4)", "CHAR",
                                             "DATE",    "LARGEINT", "WORD"};
        return "CAST(" + Value(next) + " AS " + kTypes[input_.TakeByte() % std::size(kTypes)] + ")";
      }
      case 8: {
        static const char* const kFunctions[] = {"TRIM", "UPPER", "LENGTH"};
        return std::string(kFunctions[input_.TakeByte() % std::size(kFunctions)]) + "(" + Value(next) + ")";
      }
      case 9:
        return "SUBSTRING(" + Value(next) + " FROM 2 FOR 3)";
      case 10:
        return "(-" + Value(next) + ")";
      default:
        return "(" + Value(next) + " / " + Value(next) + ")";
    }
  }

  std::string Condition(int depth) {
    switch (input_.TakeByte() % 4) {
      case 0:
        return Value(depth) + " = " + Value(depth);
      case 1:
        return Value(depth) + " IS NULL";
      case 2:
        return Value(depth) + " < " + Value(depth);
      default:
        return "1 = 1";
    }
  }

 private:
  korvex_fuzz::FuzzInput& input_;
};

// A value, or the engine error that came instead of one.
struct Outcome {
  bool failed = false;
  int32_t error = 0;
  bool null = false;
  qvx::TQVXBaseDataType type = qvx::bdtNone;
  std::string bytes;

  bool operator==(const Outcome&) const = default;
};

Outcome Evaluate(qvx::TQVXExpression& expression) {
  Outcome outcome;
  try {
    const qvx::TQVXVariant* value = expression.GetValue(true);
    outcome.null = value->IsNull();
    outcome.type = value->BaseType();
    if (!outcome.null && value->Data()) {
      outcome.bytes.assign(reinterpret_cast<const char*>(value->Data()),
                           static_cast<size_t>(value->DataSize()));
    }
  } catch (const qvx::EQVXException& error) {
    outcome.failed = true;
    outcome.error = error.NativeError();
  } catch (const rtl::Exception&) {
    outcome.failed = true;
    outcome.error = -1;
  }
  return outcome;
}

bool Parse(qvx::TQVXExpression& expression, const std::string& text) {
  try {
    qvx::TQVXLexer lexer(text, nullptr);
    if (!lexer.NextCommand()) return false;
    expression.ParseValue(lexer);
    return expression.Root() != nullptr;
  } catch (const rtl::Exception&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvex_fuzz::FuzzInput input(data, size);
  std::string text;
  if (size > 0 && data[0] == 'T') {
    input.TakeByte();
    text = input.TakeRest();
  } else {
    text = ExpressionWriter(input).Value(0);
  }

  qvx::TQVXExpression size_first;
  if (!Parse(size_first, text)) return 0;
  qvx::TQVXFieldType type;
  int32_t data_size;
  try {
    type = size_first.GetDataType();
    data_size = size_first.GetDataSize();
  } catch (const rtl::Exception&) {
    return 0;  // no type to settle: nothing to compare
  }
  const Outcome after_size = Evaluate(size_first);

  qvx::TQVXExpression value_first;
  KORVEX_FUZZ_CHECK(Parse(value_first, text));
  const Outcome before_size = Evaluate(value_first);
  KORVEX_FUZZ_CHECK(before_size == after_size);
  if (before_size.failed) return 0;
  bool typed = false;
  try {
    typed = value_first.GetDataType() == type && value_first.GetDataSize() == data_size;
  } catch (const rtl::Exception&) {
  }
  KORVEX_FUZZ_CHECK(typed);
  KORVEX_FUZZ_CHECK(Evaluate(value_first) == before_size);
  return 0;
}
