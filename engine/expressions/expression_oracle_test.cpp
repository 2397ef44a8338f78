// MIMETOBIN and EXTRACT against Python's base64 and datetime modules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/expressions/expr_node_blob.h"
#include "engine/expressions/expr_node_date_function.h"
#include "engine/expressions/expression.h"

namespace qvx {
namespace {

// Runs a Python program given as text with stdin from a file and returns its output.
std::string RunPython(const std::string& script, const std::string& input) {
  // CTest runs the cases of this program side by side: each process takes names of its own.
  const std::string stem = ::testing::TempDir() + "expression_oracle_" + std::to_string(getpid());
  // The script and input files share the per-process stem and differ only in suffix, so two cases
  // running at once never overwrite each other's files.
  const std::string script_path = stem + ".py";
  const std::string input_path = stem + ".in";
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before Python starts.
  std::ofstream(script_path) << script;
  // Binary mode writes the input bytes unchanged.
  std::ofstream(input_path, std::ios::binary) << input;
  FILE* pipe = popen(("/usr/bin/python3 " + script_path + " < " + input_path).c_str(), "r");
  // On failure the output is empty, so the callers' first read fails and their ASSERT stops the
  // test.
  if (!pipe) return {};
  std::string output;
  char buffer[4096];
  size_t read;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
  // pclose waits for Python to exit, so the files are removed only after it has read them.
  pclose(pipe);
  std::remove(script_path.c_str());
  std::remove(input_path.c_str());
  return output;
}

// The text is decoded by the engine's blob node over a string constant; a null result comes back
// as an empty string.
std::string MimeToBin(const std::string& text) {
  auto constant = std::make_unique<TQVXExprNodeConst>();
  constant->Value().SetAsString(text);
  TQVXExprNodeBlob node(std::move(constant));
  const TQVXVariant* value = node.GetValue();
  if (value->IsNull()) return {};
  // The last of the DataSize bytes is left out of the returned bytes.
  return std::string(reinterpret_cast<const char*>(value->Data()),
                     static_cast<size_t>(value->DataSize() - 1));
}

// Each byte becomes two lowercase digits, high half first ('f', 0x66, gives "66"), the form
// Python's bytes.hex() prints.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

TEST(ExpressionOracle, MimeToBinLikePythonBase64) {
  // RFC 4648 section 10.
  const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                         {"Zg==", "f"},
                                                         {"Zm8=", "fo"},
                                                         {"Zm9v", "foo"},
                                                         {"Zm9vYg==", "foob"},
                                                         {"Zm9vYmE=", "fooba"},
                                                         {"Zm9vYmFy", "foobar"}};
  // These fixed pairs are checked directly, without Python.
  for (const auto& [text, bytes] : vectors) EXPECT_EQ(MimeToBin(text), bytes) << text;

  // Junk-laden text: Python drops what is not in the alphabet (validate=False) and must be given
  // the padding it needs; the engine pads by itself.
  std::mt19937 random(777);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string junk = " \r\n\t.-_*!~";
  std::vector<std::string> texts;
  std::string input;
  for (int i = 0; i < 300; ++i) {
    std::string text;
    // groups is 0 to 11, so a text holds 0 to 44 alphabet characters, a multiple of four, with
    // junk after about one character in five.
    const int groups = static_cast<int>(random() % 12);
    for (int g = 0; g < groups * 4; ++g) {
      text += alphabet[random() % alphabet.size()];
      if (random() % 5 == 0) text += junk[random() % junk.size()];
    }
    if (random() % 3 == 0 && !text.empty()) text += "==";
    texts.push_back(text);
    // Hex keeps junk such as "\r\n" from splitting the line-based input.
    input += Hex(text) + "\n";
  }
  // The script keeps only alphabet characters and "=", then pads to a multiple of four: six kept
  // characters get two "=".
  const std::string script = R"PY(
import base64, binascii, sys
for line in sys.stdin:
    text = bytes.fromhex(line.strip())
    kept = bytes(c for c in text if c in b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=")
    kept += b"=" * (-len(kept) % 4)
    try:
        print(base64.b64decode(kept, validate=False).hex())
    except binascii.Error:
        print("error")
)PY";
  std::istringstream expected(RunPython(script, input));
  std::string line;
  int compared = 0;
  for (const std::string& text : texts) {
    ASSERT_TRUE(std::getline(expected, line));
    // Texts Python rejects are skipped.
    if (line == "error") continue;
    EXPECT_EQ(Hex(MimeToBin(text)), line) << text;
    ++compared;
  }
  // Most of the 300 texts must really be compared, not skipped as errors.
  EXPECT_GT(compared, 250);
}

TEST(ExpressionOracle, ExtractLikePythonDates) {
  std::mt19937 random(99);
  // Python's fromordinal is the oracle here, so the engine's date number is held to match Python's
  // day ordinal; the random days run from 1 to the largest listed value.
  std::vector<int32_t> days = {1, 2, 59, 60, 365, 366, 693594, 693595, 730119, 730120, 3652059};
  for (int i = 0; i < 3000; ++i) days.push_back(static_cast<int32_t>(1 + random() % 3652059));
  std::string input;
  for (int32_t day : days) input += std::to_string(day) + "\n";
  const std::string script = R"PY(
import datetime, sys
for line in sys.stdin:
    d = datetime.date.fromordinal(int(line))
    print(d.year, d.month, d.day)
)PY";
  std::istringstream expected(RunPython(script, input));
  for (int32_t day : days) {
    int year = 0, month = 0, dom = 0;
    ASSERT_TRUE(expected >> year >> month >> dom);
    int parts[3];
    // Parts 0, 1 and 2 are compared as year, month and day, in that order.
    for (int part = 0; part < 3; ++part) {
      // Create takes ownership of its operand, so each part needs a fresh constant.
      auto constant = std::make_unique<TQVXExprNodeConst>();
      constant->Value().SetAsDateNumber(day);
      auto node =
          TQVXExprNodeDateFunction::Create(opExtract, static_cast<TQVXDatePart>(part), std::move(constant));
      parts[part] = node->GetValue()->GetAsWord();
    }
    ASSERT_EQ(parts[0], year) << day;
    ASSERT_EQ(parts[1], month) << day;
    ASSERT_EQ(parts[2], dom) << day;
  }
}

}  // namespace
}  // namespace qvx
