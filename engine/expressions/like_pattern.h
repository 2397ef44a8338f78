#pragma once
// A LIKE pattern compiled once for the many rows it is matched against. Patterns of printable
// ASCII are matched byte by byte (middle pieces found with a substring search) as long as the
// text is ASCII as well; any other text or pattern goes through the collator-aware matcher, so
// the results are always those of MatchLikePattern.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

class TQVXLikePattern {
 public:
  void Compile(std::string_view pattern, bool use_escape, char32_t escape_char, bool ignore_case);
  bool Matches(std::string_view text) const;
  const std::string& Pattern() const { return pattern_; }
  bool IsCompiled() const { return compiled_; }

 private:
  struct Piece {
    std::string bytes;      // the literal characters, '_' positions hold any byte
    std::vector<bool> any;  // true where the piece takes any one character
    bool has_any = false;
  };
  bool PieceAt(const Piece& piece, std::string_view text, size_t at) const;
  size_t FindPiece(const Piece& piece, std::string_view text, size_t from) const;

  std::string pattern_;
  bool use_escape_ = false;
  char32_t escape_char_ = 0;
  bool ignore_case_ = false;
  bool compiled_ = false;
  bool fast_ = false;
  // Pieces between '%' signs; leading_any/trailing_any say whether a '%' opens or ends the pattern.
  std::vector<Piece> pieces_;
  bool leading_any_ = false;
  bool trailing_any_ = false;
};

}  // namespace qvx
