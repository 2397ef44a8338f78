#pragma once
// TQVXParsedQuery: a query expression kept in parsed form between the runs of one SQL text, so
// that a query opened again with new parameter values is not parsed again. The kept form is never
// run itself (building the operator tree takes its conditions apart): each run gets a copy whose
// parameter markers take the values they have now. It holds no table and no lock and keeps only
// names from the text, so every run plans against the tables as they are then (after DDL too).
// A text is kept only when its parse depended on nothing but the types of its parameters; a run
// whose parameters differ in type or in being null parses the text again.

#include <memory>
#include <vector>

#include "engine/values/base_data_type.h"

namespace qvx {

class TQVXLexer;
class TQVXSQLUnion;

class TQVXParsedQuery {
 public:
  ~TQVXParsedQuery();
  // The kept form of parsed, the lexer's only command, parsed with in_memory and not yet run;
  // nullptr when it cannot serve another run.
  static std::unique_ptr<TQVXParsedQuery> Keep(const TQVXSQLUnion& parsed, const TQVXLexer& lexer,
                                               bool in_memory);
  // Whether a parse of the lexer's text with its parameters as they are now gives the kept form.
  bool Fits(const TQVXLexer& lexer, bool in_memory) const;
  // A statement to run, with the parameters' values as they are now.
  std::unique_ptr<TQVXSQLUnion> NewRun() const;

 private:
  struct TParameterShape {
    TQVXBaseDataType Type = bdtNone;
    bool Null = false;
    bool operator==(const TParameterShape&) const = default;
  };
  TQVXParsedQuery(std::unique_ptr<TQVXSQLUnion> form, const TQVXLexer& lexer, bool in_memory);
  static std::vector<TParameterShape> ShapesOf(const TQVXLexer& lexer);

  std::unique_ptr<TQVXSQLUnion> form_;
  std::vector<TParameterShape> shapes_;
  bool in_memory_;
};

}  // namespace qvx
