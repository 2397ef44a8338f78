/*
 * Checks the lexer and the keyword table only through their public results. Most cases lex a text
 * and compare a one-line rendering of every command's tokens, built by Tokens, with an expected
 * string. Others read the Line and Column of single tokens, the error code and message a bad text
 * raises from the constructor, the values parameter markers take from a TQVXSQLParams, and how the
 * navigation calls move the current command and position. Each test builds and reads its own
 * lexers, sharing no state with the others.
 */
#include "engine/expressions/sql_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"

namespace qvx {
namespace {

using qvx::testing::EngineErrorOf;

// "kind:text" per token of every command, commands separated by "|".
std::string Tokens(std::string_view sql, const TQVXSQLParams* params = nullptr) {
  // The constructor cuts every command at once, so the loops below only read finished token lists.
  TQVXLexer lexer(sql, params);
  std::string out;
  for (int32_t c = 0; c < lexer.CommandCount(); ++c) {
    if (c) out += " | ";
    for (size_t t = 0; t < lexer.Command(c).Tokens.size(); ++t) {
      const TToken& token = lexer.Command(c).Tokens[t];
      if (t) out += ' ';
      // The kind is printed as its integer value, and a reserved word adds its keyword index:
      // "SELECT" gives "6:SELECT#179", and a back-quoted word gives "#292", the kNoKeyword value.
      out += std::to_string(token.Kind) + ":" + token.Text;
      if (token.Kind == tktReservedWord) out += "#" + std::to_string(token.KeywordIndex);
    }
  }
  return out;
}

TEST(SqlKeywords, TableOrderAndLookup) {
  const auto table = KeywordTable();
  ASSERT_EQ(table.size(), 292u);
  EXPECT_EQ(table[0], "ABSOLUTE");
  EXPECT_EQ(table[74], "END-EXEC");
  EXPECT_EQ(table[179], "SELECT");
  EXPECT_EQ(table[230], "PASSWORD");
  const char* modes[] = {"HALFEVEN", "HALFPOS", "HALFNEG", "HALFDOWN", "HALFUP",
                         "RNDNEG",   "RNDPOS",  "RNDDOWN", "RNDUP"};
  // The nine rounding modes sit in a row from index 283, HALFEVEN first and RNDUP last, matching
  // kwHalfEven and kwRndUp.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(table[283 + i], modes[i]);
  // Every word maps back to its own index, so a duplicate word in the table would fail here.
  for (int16_t i = 0; i < 292; ++i) EXPECT_EQ(FindKeyword(table[i]), i) << table[i];
  // Lookup upper-cases the text first, so any letter case finds the word, while a longer text or
  // an empty one finds nothing.
  EXPECT_EQ(FindKeyword("select"), 179);
  EXPECT_EQ(FindKeyword("SeLeCt"), 179);
  EXPECT_EQ(FindKeyword("SELECTS"), -1);
  EXPECT_EQ(FindKeyword(""), -1);
  EXPECT_EQ(FindKeyword("a"), -1);
  EXPECT_EQ(FindKeyword("as"), 9);
  // The named indexes the parsers use point at their words.
  struct Named {
    int16_t index;
    const char* word;
  };
  // Each named constant is checked against its word, so renumbering the table without the enum
  // fails here.
  const Named named[] = {{kwAnd, "AND"},
                         {kwBetween, "BETWEEN"},
                         {kwCoalesce, "COALESCE"},
                         {kwCurrentTimestamp, "CURRENT_TIMESTAMP"},
                         {kwEscape, "ESCAPE"},
                         {kwExtract, "EXTRACT"},
                         {kwIs, "IS"},
                         {kwLike, "LIKE"},
                         {kwNull, "NULL"},
                         {kwOr, "OR"},
                         {kwSome, "SOME"},
                         {kwUnknown, "UNKNOWN"},
                         {kwYear, "YEAR"},
                         {kwLastAutoinc, "LASTAUTOINC"},
                         {kwMimeToBin, "MIMETOBIN"},
                         {kwRowNum, "ROWNUM"},
                         {kwAbs, "ABS"},
                         {kwSqrt, "SQRT"},
                         {kwRound, "ROUND"},
                         {kwToString, "TOSTRING"},
                         {kwPos, "POS"},
                         {kwLength, "LENGTH"},
                         {kwMemory, "MEMORY"},
                         {kwDistinct, "DISTINCT"}};
  for (const Named& n : named) EXPECT_EQ(table[n.index], n.word);
}

TEST(SqlLexer, Tokens) {
  struct Case {
    const char* sql;
    const char* tokens;
  };
  // In "1.5e-3" the minus follows an E and stays in the number, while in "x-1" and "-5" it is an
  // operator of its own. Signs are never folded into numbers.
  const Case cases[] = {
      {"SELECT a.b FROM t WHERE x >= 1.5e-3",
       "6:SELECT#179 1:a 11:. 1:b 6:FROM#90 1:t 6:WHERE#224 1:x 1:>= 5:1.5e-3"},
      {"x-1", "1:x 1:- 4:1"},
      {"-5", "1:- 4:5"},
      {"1e-5", "5:1e-5"},
      {"1E+5+2", "5:1E+5 1:+ 4:2"},
      {".5", "5:.5"},
      {"t.5", "1:t 5:.5"},
      {"a . b", "1:a 11:. 1:b"},
      {"'it''s'", "2:it's"},
      {"\"double\"", "2:double"},
      {"[a]]b]", "3:a]b"},
      {"[select]", "3:select"},
      {"`select`", "6:select#292"},
      {"`a\\`b`", "1:a`b"},
      {"select ABSOLUTE", "6:select#179 6:ABSOLUTE#0"},
      // A lone "<" or ">" is an operator of its own.
      {"x<5", "1:x 1:< 4:5"},
      {"x>5", "1:x 1:> 4:5"},
      {"x<=5 x<>5 x>=5 x=5", "1:x 1:<= 4:5 1:x 1:<> 4:5 1:x 1:>= 4:5 1:x 1:= 4:5"},
      {"a||b|c", "1:a 1:|| 1:b 1:| 1:c"},
      {"f(a,b)", "1:f 8:( 1:a 10:, 1:b 9:)"},
      {"a*b/c", "1:a 1:* 1:b 1:/ 1:c"},
      // Comments do not end a token; inside quotes they are text.
      {"ab/* x */cd", "1:abcd"},
      {"ab -- note\ncd", "1:ab 1:cd"},
      {"x -- trailing comment", "1:x"},
      {"ab--x\ncd", "1:abcd"},
      {"12/*x*/3-4", "4:123 1:- 4:4"},
      {"2.5/*c*/1", "5:2.51"},
      // Numbers and operators between tokens end where the next token starts.
      {"1.5-2.25/3|4", "5:1.5 1:- 5:2.25 1:/ 4:3 1:| 4:4"},
      {"a+b-c.d/e|f", "1:a 1:+ 1:b 1:- 1:c 11:. 1:d 1:/ 1:e 1:| 1:f"},
      {"3+-4*.5", "4:3 1:+ 1:- 4:4 1:* 5:.5"},
      {"12.5.3", "5:12.5.3"},
      {"x.--c\n5 y./**/z", "1:x 5:.5 1:y 11:. 1:z"},
      // A name or a number ends at a blank or a mark of its own.
      {"(a)=b<c>d*e;f,g\th\ri\nj", "8:( 1:a 9:) 1:= 1:b 1:< 1:c 1:> 1:d 1:* 1:e | 1:f 10:, 1:g 1:h 1:i 1:j"},
      {"1,2)*3=4<5>(6;7", "4:1 10:, 4:2 9:) 1:* 4:3 1:= 4:4 1:< 4:5 1:> 8:( 4:6 | 4:7"},
      {"'a;b--c/*d'", "2:a;b--c/*d"},
      // Quotes are ordinary characters inside a name.
      {"ab'c", "1:ab'c"},
      {"a;;b;", "1:a | 1:b"},
      {";;", ""},
      {"END-EXEC", "6:END#73 1:- 6:EXEC#78"},
      {"Name!=1", "1:Name! 1:= 4:1"},
      // Words in any letter case; names of UTF-8 letters or starting with "_" are no keywords.
      {"\xC3\xA9t\xC3\xA9 SeLeCt _from fRoM9 \xC3\xA9select",
       "1:\xC3\xA9t\xC3\xA9 6:SeLeCt#179 1:_from 1:fRoM9 1:\xC3\xA9select"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.sql), c.tokens) << c.sql;
}

TEST(SqlLexer, Positions) {
  TQVXLexer lexer("a\n  bc\r\n  'x\ny' d", nullptr);
  const auto& tokens = lexer.Command(0).Tokens;
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(tokens[1].Line, 2);
  EXPECT_EQ(tokens[1].Column, 3);
  EXPECT_EQ(tokens[2].Line, 3);
  EXPECT_EQ(tokens[2].Column, 3);
  EXPECT_EQ(tokens[3].Line, 4);
  EXPECT_EQ(tokens[3].Column, 4);
  // A UTF-8 character counts one column, as does a tab.
  TQVXLexer utf8("\xC3\xA9 x", nullptr);
  EXPECT_EQ(utf8.Command(0).Tokens[1].Column, 3);
  // Each tab is one column: ab starts at 2, and after b, a tab, a space and a tab, cd starts at 7.
  TQVXLexer tabs("\tab\t \tcd\t\n\t9", nullptr);
  const auto& tabbed = tabs.Command(0).Tokens;
  ASSERT_EQ(tabbed.size(), 3u);
  EXPECT_EQ(tabbed[0].Column, 2);
  EXPECT_EQ(tabbed[1].Column, 7);
  EXPECT_EQ(tabbed[2].Line, 2);
  EXPECT_EQ(tabbed[2].Column, 2);
  // Marks between tokens and the tokens after them keep their places.
  TQVXLexer marks("f( a ,\n\t(b),c )", nullptr);
  std::string places;
  for (const TToken& token : marks.Command(0).Tokens)
    places += token.Text + "@" + std::to_string(token.Line) + ":" + std::to_string(token.Column) + " ";
  EXPECT_EQ(places, "f@1:1 (@1:2 a@1:4 ,@1:6 (@2:2 b@2:3 )@2:4 ,@2:5 c@2:6 )@2:8 ");
  TQVXLexer operators("ab+12.5<>'x''y'-3>=c\n'p\nq' 7", nullptr);
  places.clear();
  for (const TToken& token : operators.Command(0).Tokens)
    places += token.Text + "@" + std::to_string(token.Line) + ":" + std::to_string(token.Column) + " ";
  // The doubled quote in 'x''y' becomes one quote in the token's text, yet all six source
  // characters count, so the "-" after it is at column 16.
  EXPECT_EQ(places, "ab@1:1 +@1:3 12.5@1:4 <>@1:8 x'y@1:10 -@1:16 3@1:17 >=@1:18 c@1:20 p\nq@2:1 7@3:4 ");
}

TEST(SqlLexer, Errors) {
  struct Case {
    const char* sql;
    int32_t code;
    const char* message;
  };
  // A bad character in a number is reported whole at its column, even when it is a multi-byte
  // letter or a quote. In "x = 'abc)" the ")" lies inside the open string, so only the string
  // error remains.
  const Case cases[] = {
      {"123abc", 30062, "Invalid numeric symbol 'a' at line 1, column 4"},
      {"1'x'", 30062, "Invalid numeric symbol ''' at line 1, column 2"},
      {"12\xC3\xA9", 30062, "Invalid numeric symbol '\xC3\xA9' at line 1, column 3"},
      {"a (b\n (c)", 30059, "Missing symbol ')' at line 2, column 2"},
      {"a) b", 30060, "Unexpected symbol ')' found at line 1, column 2"},
      {"x = 'abc", 30061, "Unterminated string at line 1, column 5"},
      {"[abc", 30061, "Unterminated string at line 1, column 1"},
      {"`abc", 30061, "Unterminated string at line 1, column 1"},
      // At a command's end the parenthesis check comes before the string check.
      {"(x = 'abc", 30059, "Missing symbol ')' at line 1, column 1"},
      {"x = 'abc)", 30061, "Unterminated string at line 1, column 5"},
      // An error in a later statement fails the whole text.
      {"a; (b", 30059, "Missing symbol ')' at line 1, column 4"},
      {"a = ?", 30358, "Value for parameter 'Param1' not found"},
      {"a = :Name", 30358, "Value for parameter 'Name' not found"},
  };
  for (const Case& c : cases) {
    // Every error comes from the constructor itself, so the lambda only builds the lexer; with no
    // params, any marker fails.
    const EQVXException error = EngineErrorOf([&] { TQVXLexer lexer(c.sql, nullptr); });
    EXPECT_EQ(error.NativeError(), c.code) << c.sql;
    EXPECT_NE(error.Message().find(c.message), std::string::npos) << c.sql << ": " << error.Message();
  }
}

TEST(SqlLexer, Parameters) {
  TQVXSQLParams params;
  TQVXSQLParam& first = params.Add();
  first.SetName("Name");
  first.SetAsInteger(42);
  TQVXSQLParam& second = params.Add();
  second.SetName("Other");
  second.SetAsString("text");
  // Position markers are named Param1 and Param2 in order of the text. Named markers keep their
  // own spelling, and both :name and :NAME resolve without raising. A quoted name after ":" stays
  // a plain word until EndToken sees the colon and makes it a parameter.
  EXPECT_EQ(Tokens("? ? :name :NAME :'Other' :[other]", &params),
            "7:Param1 7:Param2 7:name 7:NAME 7:Other 7:other");
  TQVXLexer lexer("a = ?; b = ?", &params);
  const TToken& p1 = lexer.Command(0).Tokens[2];
  const TToken& p2 = lexer.Command(1).Tokens[2];
  ASSERT_NE(p1.Value, nullptr);
  EXPECT_EQ(p1.Value->GetAsInteger(), 42);
  // Markers count over all commands; the value is a copy.
  EXPECT_EQ(p2.Text, "Param2");
  second.SetAsString("changed");
  EXPECT_EQ(p2.Value->GetAsString(), "text");
  // Back quotes keep the colon as part of a name, so no parameter is looked up.
  EXPECT_EQ(Tokens("`:name`", &params), "1::name");
  // A third "?" asks for position 2 when only two parameters exist, so the whole text fails.
  EXPECT_EQ(EngineErrorOf([&] { TQVXLexer l("? ? ?", &params); }).NativeError(), 30358);
}

TEST(SqlLexer, Navigation) {
  TQVXLexer lexer("a b; c", nullptr);
  TToken token;
  EXPECT_EQ(lexer.CommandCount(), 2);
  // A new lexer has no current command until NextCommand is called, so reading a token fails.
  EXPECT_FALSE(lexer.GetToken(token));
  ASSERT_TRUE(lexer.NextCommand());
  ASSERT_TRUE(lexer.GetToken(token));
  EXPECT_EQ(token.Text, "a");
  EXPECT_TRUE(lexer.PeekNextToken(token));
  EXPECT_EQ(token.Text, "b");
  EXPECT_EQ(lexer.GetTokenPosition(), 0);
  EXPECT_TRUE(lexer.NextToken(token));
  EXPECT_EQ(lexer.GetTokenPosition(), 1);
  // Stepping past b moves the position to 2, one past the end, and gives no token.
  EXPECT_FALSE(lexer.NextToken(token));
  EXPECT_EQ(token.Kind, tktNone);
  EXPECT_TRUE(token.Text.empty());
  EXPECT_FALSE(lexer.GetToken(token));
  EXPECT_TRUE(lexer.GotoToken(0, token));
  EXPECT_EQ(token.Text, "a");
  // The position is still stored although it lies off the tokens, which is why the call returns
  // False.
  EXPECT_FALSE(lexer.SetTokenPosition(2));
  EXPECT_TRUE(lexer.NextCommand());
  // The first call makes the second command current; the next moves the index past the last
  // command, where it stays.
  EXPECT_FALSE(lexer.NextCommand());
  EXPECT_TRUE(TokenIsKeyword(TQVXLexer("select", nullptr).Command(0).Tokens[0], kwSelect));
  // Passing kNoKeyword accepts any reserved word, while a bracketed word is never one.
  EXPECT_TRUE(TokenIsKeyword(TQVXLexer("from", nullptr).Command(0).Tokens[0], kNoKeyword));
  EXPECT_FALSE(TokenIsKeyword(TQVXLexer("[from]", nullptr).Command(0).Tokens[0], kNoKeyword));
}

}  // namespace
}  // namespace qvx
