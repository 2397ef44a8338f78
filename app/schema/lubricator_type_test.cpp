/*
 * Tests the lubricator column in both directions. Each case gives the fields written, the exact
 * stored text, and what decoding that text returns. The cases cover trimming, the 20-character cut
 * counted in characters, flag words found anywhere, and matching in upper case only. A last test
 * checks the word comparison for MeasuredAt.
 */
#include "app/schema/lubricator_type.h"

#include <gtest/gtest.h>

#include <string>

#include "app/schema/vocabularies.h"

namespace app {
namespace {

struct LubricatorCase {
  const char* name;
  TLubricatorType written;
  std::string stored;
  TLubricatorType read_back;
};

TEST(LubricatorTypeTest, StoresAndReadsBackEveryEdgeCase) {
  const TLubricatorType none{};
  // Longer than the 20 characters that are read back, so the stored text keeps it whole while the
  // decoded detail holds only its first 20.
  const std::string long_detail = "ALPHA ADAPTIVE CYLINDER OIL CONTROL";  // 35 characters
  const LubricatorCase cases[] = {
      {"load and sulphur with a detail",
       {true, true, false, false, "ALPHA"},
       "LOAD,SULPHUR,,~ALPHA",
       {true, true, false, false, "ALPHA"}},
      {"no flag and no detail", none, ",,,~", none},
      {"every flag",
       {true, true, true, true, "Pulse"},
       "LOAD,SULPHUR,RPM,MEP~Pulse",
       {true, true, true, true, "Pulse"}},
      {"the detail is trimmed and keeps its case",
       {false, false, true, false, "  Hans Jensen \t"},
       ",,RPM,~Hans Jensen",
       {false, false, true, false, "Hans Jensen"}},
      {"a detail of 20 characters reads back whole",
       {false, false, false, true, "ALPHA ACC MK2 LUBRIC"},
       ",,,MEP~ALPHA ACC MK2 LUBRIC",
       {false, false, false, true, "ALPHA ACC MK2 LUBRIC"}},
      {"a longer detail is stored whole and read back cut to 20 characters",
       {true, false, false, false, long_detail},
       "LOAD,,,~" + long_detail,
       {true, false, false, false, "ALPHA ADAPTIVE CYLIN"}},
      {"the cut counts characters, not bytes",
       {false, false, false, false, "Ølfördelning Måløy Skagen"},
       ",,,~Ølfördelning Måløy Skagen",
       {false, false, false, false, "Ølfördelning Måløy S"}},
  };
  // Each case decodes the expected stored text rather than the encoder's output, so a faulty
  // encode cannot hide what the decoder itself returns.
  for (const LubricatorCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeLubricatorType(c.written), c.stored);
    EXPECT_EQ(DecodeLubricatorType(c.stored), c.read_back);
  }
}

TEST(LubricatorTypeTest, ReaderFindsFlagWordsAnywhere) {
  struct ReadCase {
    const char* stored;
    TLubricatorType read;
  };
  const ReadCase cases[] = {
      // A flag word in the detail sets the flag, as the reader looks through the whole text.
      {",,,~MEP CONTROLLED", {false, false, false, true, "MEP CONTROLLED"}},
      {"SULPHUR,LOAD", {true, true, false, false, ""}},  // no "~": no detail
      {"", {}},
      {"~~LOAD", {true, false, false, false, "~LOAD"}},  // the detail follows the first "~"
      {"load,,,~", {}},                                  // the words are matched in upper case only
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(DecodeLubricatorType(c.stored), c.read);
  }
}

// The comparison ignores letter case but needs the exact word: a space, another word or an empty
// text reads false.
TEST(VocabulariesTest, MeasuredAtReadsAsActualLoadOnlyForItsWord) {
  EXPECT_TRUE(IsMeasuredAtActualLoad("ACTUALLOAD"));
  EXPECT_TRUE(IsMeasuredAtActualLoad("ActualLoad"));
  EXPECT_FALSE(IsMeasuredAtActualLoad("MCR"));
  EXPECT_FALSE(IsMeasuredAtActualLoad(""));
  EXPECT_FALSE(IsMeasuredAtActualLoad("ACTUAL LOAD"));
}

}  // namespace
}  // namespace app
