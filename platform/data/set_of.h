#pragma once
// SetOf: a small set of enumeration values (each below 32), for the option sets of the data-set
// layer such as TLocateOptions and TIndexOptions.

#include <cstdint>
#include <initializer_list>

namespace data {

template <class E>
class SetOf {
 public:
  constexpr SetOf() = default;
  constexpr SetOf(std::initializer_list<E> values) {
    for (E value : values) bits_ |= Bit(value);
  }

  constexpr bool Contains(E value) const { return (bits_ & Bit(value)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr void Include(E value) { bits_ |= Bit(value); }
  constexpr void Exclude(E value) { bits_ &= ~Bit(value); }
  constexpr uint32_t Bits() const { return bits_; }

  friend constexpr bool operator==(SetOf a, SetOf b) { return a.bits_ == b.bits_; }
  friend constexpr SetOf operator+(SetOf a, SetOf b) { return FromBits(a.bits_ | b.bits_); }
  friend constexpr SetOf operator-(SetOf a, SetOf b) { return FromBits(a.bits_ & ~b.bits_); }

 private:
  static constexpr uint32_t Bit(E value) { return uint32_t{1} << static_cast<uint32_t>(value); }
  static constexpr SetOf FromBits(uint32_t bits) {
    SetOf set;
    set.bits_ = bits;
    return set;
  }

  uint32_t bits_ = 0;
};

}  // namespace data
