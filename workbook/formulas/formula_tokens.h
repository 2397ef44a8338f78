#pragma once
// Ids of the BIFF formula tokens (the published BIFF8 set). Operand ids are given in their base
// form; a token class (0x20 reference, 0x40 value, 0x60 array) is or-ed into them.

#include <cstdint>

namespace workbook {

inline constexpr uint8_t tExp = 0x01;
inline constexpr uint8_t tAdd = 0x03;
inline constexpr uint8_t tSub = 0x04;
inline constexpr uint8_t tMul = 0x05;
inline constexpr uint8_t tDiv = 0x06;
inline constexpr uint8_t tPower = 0x07;
inline constexpr uint8_t tConcat = 0x08;
inline constexpr uint8_t tLT = 0x09;
inline constexpr uint8_t tLE = 0x0A;
inline constexpr uint8_t tEQ = 0x0B;
inline constexpr uint8_t tGE = 0x0C;
inline constexpr uint8_t tGT = 0x0D;
inline constexpr uint8_t tNE = 0x0E;
inline constexpr uint8_t tUnion = 0x10;
inline constexpr uint8_t tRange = 0x11;
inline constexpr uint8_t tUplus = 0x12;
inline constexpr uint8_t tUminus = 0x13;
inline constexpr uint8_t tPercent = 0x14;
inline constexpr uint8_t tParen = 0x15;
inline constexpr uint8_t tMissArg = 0x16;
inline constexpr uint8_t tStr = 0x17;
inline constexpr uint8_t tExtended = 0x18;
inline constexpr uint8_t tAttr = 0x19;
inline constexpr uint8_t tErr = 0x1C;
inline constexpr uint8_t tBool = 0x1D;
inline constexpr uint8_t tInt = 0x1E;
inline constexpr uint8_t tNum = 0x1F;
inline constexpr uint8_t tArray = 0x20;
inline constexpr uint8_t tFunc = 0x21;
inline constexpr uint8_t tFuncVar = 0x22;
inline constexpr uint8_t tName = 0x23;
inline constexpr uint8_t tRef = 0x24;
inline constexpr uint8_t tArea = 0x25;
inline constexpr uint8_t tMemArea = 0x26;
inline constexpr uint8_t tMemFunc = 0x29;
inline constexpr uint8_t tRefErr = 0x2A;
inline constexpr uint8_t tAreaErr = 0x2B;
inline constexpr uint8_t tRefN = 0x2C;
inline constexpr uint8_t tAreaN = 0x2D;
inline constexpr uint8_t tNameX = 0x39;
inline constexpr uint8_t tRef3d = 0x3A;
inline constexpr uint8_t tArea3d = 0x3B;
inline constexpr uint8_t tRefErr3d = 0x3C;
inline constexpr uint8_t tAreaErr3d = 0x3D;

// The low five bits of an operand id; the class bits above them.
inline constexpr uint8_t kTokenBaseMask = 0x1F;
inline constexpr uint8_t kTokenClassMask = 0x60;

// tAttr option bits.
inline constexpr uint8_t kAttrChoose = 0x04;
inline constexpr uint8_t kAttrSum = 0x10;
inline constexpr uint8_t kAttrSpace = 0x40;

}  // namespace workbook
