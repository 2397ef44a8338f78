/*
 * Compiles a LIKE pattern into literal pieces split at '%' signs and matches text against them
 * byte by byte. Compile stores the settings, decides whether the fast path applies, and builds
 * pieces whose '_' slots take any byte. Matches cuts the text at its first zero byte and anchors
 * the head piece at the start and the tail piece at the end. It then finds each middle piece left
 * to right; non-ASCII text, or a pattern without a fast path, goes to MatchLikePattern with the
 * stored settings.
 */
#include "engine/expressions/like_pattern.h"

#include "engine/values/like_matcher.h"

namespace qvx {
namespace {

char FoldCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsPrintableAscii(char c) {
  return c >= 0x20 && c <= 0x7E;
}
std::string_view UpToZero(std::string_view text) {
  const size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

}  // namespace

void TQVXLikePattern::Compile(std::string_view pattern, bool use_escape, char32_t escape_char,
                              bool ignore_case) {
  pattern_.assign(pattern);
  use_escape_ = use_escape;
  escape_char_ = escape_char;
  ignore_case_ = ignore_case;
  compiled_ = true;
  pieces_.clear();
  leading_any_ = trailing_any_ = false;
  // Only the bytes before the first zero count, in the same way that Matches trims its text.
  const std::string_view p = UpToZero(pattern_);
  fast_ = !use_escape || escape_char < 0x80;
  for (char c : p) fast_ = fast_ && IsPrintableAscii(c);
  // A trailing escape character has nothing after it to escape, so such patterns keep fast_ false;
  // this also keeps p[++i] below inside p.
  if (use_escape && !p.empty() && static_cast<unsigned char>(p.back()) == escape_char) fast_ = false;
  if (!fast_) return;

  Piece current;
  bool after_any = false;
  for (size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    if (c == '%') {
      // Only a '%' before any literal or '_' sets leading_any_; runs of '%' collapse because empty
      // pieces are never pushed here.
      if (pieces_.empty() && current.bytes.empty() && !after_any) leading_any_ = true;
      if (!current.bytes.empty()) pieces_.push_back(std::move(current));
      current = Piece{};
      after_any = true;
      continue;
    }
    after_any = false;
    if (c == '_') {
      current.bytes += '?';
      current.any.push_back(true);
      current.has_any = true;
      continue;
    }
    // The wildcards come before the escape character (a pattern ending in it is left to the matcher).
    char literal = c;
    if (use_escape_ && static_cast<char32_t>(static_cast<unsigned char>(c)) == escape_char_) {
      literal = p[++i];
    }
    current.bytes += ignore_case_ ? FoldCase(literal) : literal;
    current.any.push_back(false);
  }
  trailing_any_ = after_any;
  // An empty pattern still gets one empty piece, so Matches accepts only empty text for it.
  if (!current.bytes.empty() || pieces_.empty()) pieces_.push_back(std::move(current));
  // For a pattern made only of '%' signs, this drops the lone empty piece, leaving pieces_ empty
  // with leading_any_ set.
  if (trailing_any_ && !pieces_.empty() && pieces_.back().bytes.empty()) pieces_.pop_back();
}

bool TQVXLikePattern::PieceAt(const Piece& piece, std::string_view text, size_t at) const {
  if (at + piece.bytes.size() > text.size()) return false;
  for (size_t i = 0; i < piece.bytes.size(); ++i) {
    if (piece.any[i]) continue;
    const char c = ignore_case_ ? FoldCase(text[at + i]) : text[at + i];
    if (c != piece.bytes[i]) return false;
  }
  return true;
}

size_t TQVXLikePattern::FindPiece(const Piece& piece, std::string_view text, size_t from) const {
  // With no '_' and no case folding, a piece is an exact substring.
  if (!piece.has_any && !ignore_case_) return text.find(piece.bytes, from);
  const size_t size = piece.bytes.size();
  // A piece that starts with a literal is only tried where that character stands.
  const bool literal_first = !piece.any[0];
  const char first = piece.bytes[0];
  for (size_t at = from; at + size <= text.size(); ++at) {
    if (literal_first && (ignore_case_ ? FoldCase(text[at]) : text[at]) != first) continue;
    if (PieceAt(piece, text, at)) return at;
  }
  return std::string_view::npos;
}

bool TQVXLikePattern::Matches(std::string_view text) const {
  // One pass finds the text's end (its first zero) and whether it is ASCII.
  bool ascii = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0) {
      text = text.substr(0, i);
      break;
    }
    if (c >= 0x80) ascii = false;
  }
  if (!fast_ || !ascii) return MatchLikePattern(text, pattern_, use_escape_, escape_char_, ignore_case_);
  if (pieces_.empty()) return leading_any_ || text.empty();
  size_t at = 0;
  size_t first = 0;
  size_t last = pieces_.size();
  if (!leading_any_) {
    const Piece& head = pieces_.front();
    if (!PieceAt(head, text, 0)) return false;
    at = head.bytes.size();
    first = 1;
    if (pieces_.size() == 1) return trailing_any_ || at == text.size();
  }
  if (!trailing_any_) {
    const Piece& tail = pieces_.back();
    // Example: pattern "ab%b" on text "ab" matches head "ab" with at = 2, which leaves 0 bytes for
    // the one-byte tail, so head and tail can never overlap.
    if (tail.bytes.size() > text.size() - at) return false;
    if (!PieceAt(tail, text, text.size() - tail.bytes.size())) return false;
    last = pieces_.size() - 1;
    if (first > last) return false;
    // Cutting the tail off keeps middle pieces from being found inside it.
    text = text.substr(0, text.size() - tail.bytes.size());
  }
  // Taking each middle piece at its earliest position leaves the most room for the pieces after
  // it.
  for (size_t i = first; i < last; ++i) {
    const size_t found = FindPiece(pieces_[i], text, at);
    if (found == std::string_view::npos) return false;
    at = found + pieces_[i].bytes.size();
  }
  return true;
}

}  // namespace qvx
