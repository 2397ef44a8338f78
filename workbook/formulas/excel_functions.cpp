/*
 * Holds the worksheet function table, indexed by function number. Each row gives two argument
 * counts, a name and up to six argument class bytes. ExcelFunction reads a row by number and
 * throws outside the table. FindExcelFunction goes the other way, from an exact name to its
 * number, through a hash index built once on first use. ArgumentClass reads a row's class bytes
 * and gives the class for any argument position, carrying the last nonzero byte forward to later
 * arguments.
 */
#include "workbook/formulas/excel_functions.h"

#include <string>
#include <unordered_map>

#include "platform/rtl/exception.h"

namespace workbook {
namespace {

// Rows whose counts are 0xFF are placeholders: macro-sheet functions and numbers without a
// worksheet function. They keep the published names so that decoding shows them; the numbers
// without any name carry the number itself, which the decoder takes as the mark of an add-in.
constexpr TExcelFunction kFunctions[kExcelFunctionCount] = {
    {1, 99, u"COUNT", {0x20, 0, 0, 0, 0, 0}},                // 0
    {2, 3, u"IF", {0x40, 0x40, 0x40, 0, 0, 0}},              // 1
    {1, 1, u"ISNA", {0x40, 0, 0, 0, 0, 0}},                  // 2
    {1, 1, u"ISERROR", {0x40, 0, 0, 0, 0, 0}},               // 3
    {1, 99, u"SUM", {0x20, 0, 0, 0, 0, 0}},                  // 4
    {1, 99, u"AVERAGE", {0x20, 0, 0, 0, 0, 0}},              // 5
    {1, 99, u"MIN", {0x20, 0, 0, 0, 0, 0}},                  // 6
    {1, 99, u"MAX", {0x20, 0, 0, 0, 0, 0}},                  // 7
    {0, 1, u"ROW", {0x20, 0, 0, 0, 0, 0}},                   // 8
    {0, 1, u"COLUMN", {0x20, 0, 0, 0, 0, 0}},                // 9
    {0, 0, u"NA", {0, 0, 0, 0, 0, 0}},                       // 10
    {2, 99, u"NPV", {0x40, 0x20, 0, 0, 0, 0}},               // 11
    {1, 99, u"STDEV", {0x40, 0, 0, 0, 0, 0}},                // 12
    {1, 2, u"DOLLAR", {0x40, 0x40, 0, 0, 0, 0}},             // 13
    {1, 3, u"FIXED", {0x40, 0x40, 0x40, 0, 0, 0}},           // 14
    {1, 1, u"SIN", {0x40, 0, 0, 0, 0, 0}},                   // 15
    {1, 1, u"COS", {0x40, 0, 0, 0, 0, 0}},                   // 16
    {1, 1, u"TAN", {0x40, 0, 0, 0, 0, 0}},                   // 17
    {1, 1, u"ATAN", {0x40, 0, 0, 0, 0, 0}},                  // 18
    {0, 0, u"PI", {0, 0, 0, 0, 0, 0}},                       // 19
    {1, 1, u"SQRT", {0x40, 0, 0, 0, 0, 0}},                  // 20
    {1, 1, u"EXP", {0x40, 0, 0, 0, 0, 0}},                   // 21
    {1, 1, u"LN", {0x40, 0, 0, 0, 0, 0}},                    // 22
    {1, 1, u"LOG10", {0x40, 0, 0, 0, 0, 0}},                 // 23
    {1, 1, u"ABS", {0x40, 0, 0, 0, 0, 0}},                   // 24
    {1, 1, u"INT", {0x40, 0, 0, 0, 0, 0}},                   // 25
    {1, 1, u"SIGN", {0x40, 0, 0, 0, 0, 0}},                  // 26
    {2, 2, u"ROUND", {0x40, 0x40, 0, 0, 0, 0}},              // 27
    {2, 3, u"LOOKUP", {0x40, 0x20, 0x20, 0, 0, 0}},          // 28
    {1, 3, u"INDEX", {0x20, 0x40, 0x40, 0x40, 0, 0}},        // 29
    {2, 2, u"REPT", {0x40, 0x40, 0, 0, 0, 0}},               // 30
    {1, 3, u"MID", {0x40, 0x40, 0x40, 0, 0, 0}},             // 31
    {1, 1, u"LEN", {0x40, 0, 0, 0, 0, 0}},                   // 32
    {1, 1, u"VALUE", {0x40, 0, 0, 0, 0, 0}},                 // 33
    {0, 0, u"TRUE", {0, 0, 0, 0, 0, 0}},                     // 34
    {0, 0, u"FALSE", {0, 0, 0, 0, 0, 0}},                    // 35
    {1, 99, u"AND", {0x40, 0, 0, 0, 0, 0}},                  // 36
    {1, 99, u"OR", {0x40, 0, 0, 0, 0, 0}},                   // 37
    {1, 1, u"NOT", {0x40, 0, 0, 0, 0, 0}},                   // 38
    {2, 2, u"MOD", {0x40, 0x40, 0, 0, 0, 0}},                // 39
    {3, 3, u"DCOUNT", {0x20, 0x20, 0x20, 0, 0, 0}},          // 40
    {3, 3, u"DSUM", {0x20, 0x20, 0x20, 0, 0, 0}},            // 41
    {3, 3, u"DAVERAGE", {0x20, 0x20, 0x20, 0, 0, 0}},        // 42
    {3, 3, u"DMIN", {0x20, 0x20, 0x20, 0, 0, 0}},            // 43
    {3, 3, u"DMAX", {0x20, 0x20, 0x20, 0, 0, 0}},            // 44
    {3, 3, u"DSTDEV", {0x20, 0x20, 0x20, 0, 0, 0}},          // 45
    {1, 99, u"VAR", {0x20, 0, 0, 0, 0, 0}},                  // 46
    {3, 3, u"DVAR", {0x20, 0x20, 0x20, 0, 0, 0}},            // 47
    {2, 2, u"TEXT", {0x40, 0x40, 0, 0, 0, 0}},               // 48
    {1, 4, u"LINEST", {0x20, 0x20, 0x40, 0x40, 0, 0}},       // 49
    {1, 4, u"TREND", {0x20, 0x20, 0x20, 0x40, 0, 0}},        // 50
    {1, 4, u"LOGEST", {0x20, 0x20, 0x40, 0x40, 0, 0}},       // 51
    {1, 4, u"GROWTH", {0x20, 0x20, 0x20, 0x40, 0, 0}},       // 52
    {0xFF, 0xFF, u"GOTO", {0, 0, 0, 0, 0, 0}},               // 53
    {0xFF, 0xFF, u"HALT", {0, 0, 0, 0, 0, 0}},               // 54
    {0xFF, 0xFF, u"RETURN", {0, 0, 0, 0, 0, 0}},             // 55
    {2, 5, u"PV", {0x40, 0x40, 0x40, 0x40, 0x40, 0}},        // 56
    {2, 5, u"FV", {0x40, 0x40, 0x40, 0x40, 0x40, 0}},        // 57
    {2, 5, u"NPER", {0x40, 0x40, 0x40, 0x40, 0x40, 0}},      // 58
    {3, 5, u"PMT", {0x40, 0x40, 0x40, 0x40, 0x40, 0}},       // 59
    {3, 5, u"RATE", {0x40, 0x40, 0x40, 0x40, 0x40, 0x40}},   // 60
    {3, 3, u"MIRR", {0x20, 0x40, 0x40, 0, 0, 0}},            // 61
    {1, 2, u"IRR", {0x20, 0x40, 0, 0, 0, 0}},                // 62
    {0, 0, u"RAND", {0, 0, 0, 0, 0, 0}},                     // 63
    {2, 99, u"MATCH", {0x40, 0x20, 0, 0, 0, 0}},             // 64
    {3, 3, u"DATE", {0x40, 0x40, 0x40, 0, 0, 0}},            // 65
    {3, 3, u"TIME", {0x40, 0x40, 0x40, 0, 0, 0}},            // 66
    {1, 1, u"DAY", {0x40, 0, 0, 0, 0, 0}},                   // 67
    {1, 1, u"MONTH", {0x40, 0, 0, 0, 0, 0}},                 // 68
    {1, 1, u"YEAR", {0x40, 0, 0, 0, 0, 0}},                  // 69
    {1, 99, u"WEEKDAY", {0x40, 0, 0, 0, 0, 0}},              // 70
    {1, 1, u"HOUR", {0x40, 0, 0, 0, 0, 0}},                  // 71
    {1, 1, u"MINUTE", {0x40, 0, 0, 0, 0, 0}},                // 72
    {1, 1, u"SECOND", {0x40, 0, 0, 0, 0, 0}},                // 73
    {0, 0, u"NOW", {0, 0, 0, 0, 0, 0}},                      // 74
    {1, 1, u"AREAS", {0x20, 0, 0, 0, 0, 0}},                 // 75
    {1, 1, u"ROWS", {0x20, 0, 0, 0, 0, 0}},                  // 76
    {1, 1, u"COLUMNS", {0x20, 0, 0, 0, 0, 0}},               // 77
    {2, 99, u"OFFSET", {0x20, 0x40, 0, 0, 0, 0}},            // 78
    {0xFF, 0xFF, u"ABSREF", {0, 0, 0, 0, 0, 0}},             // 79
    {0xFF, 0xFF, u"RELREF", {0, 0, 0, 0, 0, 0}},             // 80
    {0xFF, 0xFF, u"ARGUMENT", {0, 0, 0, 0, 0, 0}},           // 81
    {1, 99, u"SEARCH", {0x40, 0, 0, 0, 0, 0}},               // 82
    {1, 1, u"TRANSPOSE", {0x60, 0, 0, 0, 0, 0}},             // 83
    {0xFF, 0xFF, u"ERROR", {0, 0, 0, 0, 0, 0}},              // 84
    {0xFF, 0xFF, u"STEP", {0, 0, 0, 0, 0, 0}},               // 85
    {1, 1, u"TYPE", {0x40, 0, 0, 0, 0, 0}},                  // 86
    {0xFF, 0xFF, u"ECHO", {0, 0, 0, 0, 0, 0}},               // 87
    {0xFF, 0xFF, u"SET.NAME", {0, 0, 0, 0, 0, 0}},           // 88
    {0xFF, 0xFF, u"CALLER", {0, 0, 0, 0, 0, 0}},             // 89
    {0xFF, 0xFF, u"DEREF", {0, 0, 0, 0, 0, 0}},              // 90
    {0xFF, 0xFF, u"WINDOWS", {0, 0, 0, 0, 0, 0}},            // 91
    {0xFF, 0xFF, u"SERIES", {0, 0, 0, 0, 0, 0}},             // 92
    {0xFF, 0xFF, u"DOCUMENTS", {0, 0, 0, 0, 0, 0}},          // 93
    {0xFF, 0xFF, u"ACTIVE.CELL", {0, 0, 0, 0, 0, 0}},        // 94
    {0xFF, 0xFF, u"SELECTION", {0, 0, 0, 0, 0, 0}},          // 95
    {0xFF, 0xFF, u"RESULT", {0, 0, 0, 0, 0, 0}},             // 96
    {2, 2, u"ATAN2", {0x40, 0x40, 0, 0, 0, 0}},              // 97
    {1, 1, u"ASIN", {0x40, 0, 0, 0, 0, 0}},                  // 98
    {1, 1, u"ACOS", {0x40, 0, 0, 0, 0, 0}},                  // 99
    {2, 99, u"CHOOSE", {0x40, 0x20, 0, 0, 0, 0}},            // 100
    {4, 99, u"HLOOKUP", {0x40, 0x20, 0x20, 0x40, 0, 0}},     // 101
    {4, 99, u"VLOOKUP", {0x40, 0x20, 0x20, 0x40, 0, 0}},     // 102
    {0xFF, 0xFF, u"LINKS", {0, 0, 0, 0, 0, 0}},              // 103
    {0xFF, 0xFF, u"INPUT", {0, 0, 0, 0, 0, 0}},              // 104
    {1, 1, u"ISREF", {0x20, 0, 0, 0, 0, 0}},                 // 105
    {0xFF, 0xFF, u"GET.FORMULA", {0, 0, 0, 0, 0, 0}},        // 106
    {0xFF, 0xFF, u"GET.NAME", {0, 0, 0, 0, 0, 0}},           // 107
    {0xFF, 0xFF, u"SET.VALUE", {0, 0, 0, 0, 0, 0}},          // 108
    {1, 99, u"LOG", {0x40, 0, 0, 0, 0, 0}},                  // 109
    {0xFF, 0xFF, u"EXEC", {0, 0, 0, 0, 0, 0}},               // 110
    {1, 1, u"CHAR", {0x40, 0, 0, 0, 0, 0}},                  // 111
    {1, 1, u"LOWER", {0x40, 0, 0, 0, 0, 0}},                 // 112
    {1, 1, u"UPPER", {0x40, 0, 0, 0, 0, 0}},                 // 113
    {1, 1, u"PROPER", {0x40, 0, 0, 0, 0, 0}},                // 114
    {1, 99, u"LEFT", {0x40, 0, 0, 0, 0, 0}},                 // 115
    {1, 99, u"RIGHT", {0x40, 0, 0, 0, 0, 0}},                // 116
    {2, 2, u"EXACT", {0x40, 0x40, 0, 0, 0, 0}},              // 117
    {1, 1, u"TRIM", {0x40, 0, 0, 0, 0, 0}},                  // 118
    {4, 4, u"REPLACE", {0x40, 0x40, 0x40, 0x40, 0, 0}},      // 119
    {1, 99, u"SUBSTITUTE", {0x40, 0, 0, 0, 0, 0}},           // 120
    {1, 1, u"CODE", {0x40, 0, 0, 0, 0, 0}},                  // 121
    {0xFF, 0xFF, u"NAMES", {0, 0, 0, 0, 0, 0}},              // 122
    {0xFF, 0xFF, u"DIRECTORY", {0, 0, 0, 0, 0, 0}},          // 123
    {1, 99, u"FIND", {0x40, 0, 0, 0, 0, 0}},                 // 124
    {2, 99, u"CELL", {0x40, 0x20, 0, 0, 0, 0}},              // 125
    {1, 1, u"ISERR", {0x40, 0, 0, 0, 0, 0}},                 // 126
    {1, 1, u"ISTEXT", {0x40, 0, 0, 0, 0, 0}},                // 127
    {1, 1, u"ISNUMBER", {0x40, 0, 0, 0, 0, 0}},              // 128
    {1, 1, u"ISBLANK", {0x40, 0, 0, 0, 0, 0}},               // 129
    {1, 1, u"T", {0x20, 0, 0, 0, 0, 0}},                     // 130
    {1, 1, u"N", {0x20, 0, 0, 0, 0, 0}},                     // 131
    {0xFF, 0xFF, u"FOPEN", {0, 0, 0, 0, 0, 0}},              // 132
    {0xFF, 0xFF, u"FCLOSE", {0, 0, 0, 0, 0, 0}},             // 133
    {0xFF, 0xFF, u"FSIZE", {0, 0, 0, 0, 0, 0}},              // 134
    {0xFF, 0xFF, u"FREADLN", {0, 0, 0, 0, 0, 0}},            // 135
    {0xFF, 0xFF, u"FREAD", {0, 0, 0, 0, 0, 0}},              // 136
    {0xFF, 0xFF, u"FWRITELN", {0, 0, 0, 0, 0, 0}},           // 137
    {0xFF, 0xFF, u"FWRITE", {0, 0, 0, 0, 0, 0}},             // 138
    {0xFF, 0xFF, u"FPOS", {0, 0, 0, 0, 0, 0}},               // 139
    {1, 1, u"DATEVALUE", {0x40, 0, 0, 0, 0, 0}},             // 140
    {1, 1, u"TIMEVALUE", {0x40, 0, 0, 0, 0, 0}},             // 141
    {3, 3, u"SLN", {0x40, 0x40, 0x40, 0, 0, 0}},             // 142
    {4, 4, u"SYD", {0x40, 0x40, 0x40, 0x40, 0, 0}},          // 143
    {1, 99, u"DDB", {0x40, 0, 0, 0, 0, 0}},                  // 144
    {0xFF, 0xFF, u"GET.DEF", {0, 0, 0, 0, 0, 0}},            // 145
    {0xFF, 0xFF, u"REFTEXT", {0, 0, 0, 0, 0, 0}},            // 146
    {0xFF, 0xFF, u"TEXTREF", {0, 0, 0, 0, 0, 0}},            // 147
    {1, 99, u"INDIRECT", {0x40, 0, 0, 0, 0, 0}},             // 148
    {0xFF, 0xFF, u"REGISTER", {0, 0, 0, 0, 0, 0}},           // 149
    {0xFF, 0xFF, u"CALL", {0, 0, 0, 0, 0, 0}},               // 150
    {0xFF, 0xFF, u"ADD.BAR", {0, 0, 0, 0, 0, 0}},            // 151
    {0xFF, 0xFF, u"ADD.MENU", {0, 0, 0, 0, 0, 0}},           // 152
    {0xFF, 0xFF, u"ADD.COMMAND", {0, 0, 0, 0, 0, 0}},        // 153
    {0xFF, 0xFF, u"ENABLE.COMMAND", {0, 0, 0, 0, 0, 0}},     // 154
    {0xFF, 0xFF, u"CHECK.COMMAND", {0, 0, 0, 0, 0, 0}},      // 155
    {0xFF, 0xFF, u"RENAME.COMMAND", {0, 0, 0, 0, 0, 0}},     // 156
    {0xFF, 0xFF, u"SHOW.BAR", {0, 0, 0, 0, 0, 0}},           // 157
    {0xFF, 0xFF, u"DELETE.MENU", {0, 0, 0, 0, 0, 0}},        // 158
    {0xFF, 0xFF, u"DELETE.COMMAND", {0, 0, 0, 0, 0, 0}},     // 159
    {0xFF, 0xFF, u"GET.CHART.ITEM", {0, 0, 0, 0, 0, 0}},     // 160
    {0xFF, 0xFF, u"DIALOG.BOX", {0, 0, 0, 0, 0, 0}},         // 161
    {1, 1, u"CLEAN", {0x40, 0, 0, 0, 0, 0}},                 // 162
    {1, 1, u"MDETERM", {0x60, 0, 0, 0, 0, 0}},               // 163
    {1, 1, u"MINVERSE", {0x60, 0, 0, 0, 0, 0}},              // 164
    {2, 2, u"MMULT", {0x60, 0x60, 0, 0, 0, 0}},              // 165
    {0xFF, 0xFF, u"FILES", {0, 0, 0, 0, 0, 0}},              // 166
    {1, 99, u"IPMT", {0x40, 0, 0, 0, 0, 0}},                 // 167
    {1, 99, u"PPMT", {0x40, 0, 0, 0, 0, 0}},                 // 168
    {1, 99, u"COUNTA", {0x20, 0, 0, 0, 0, 0}},               // 169
    {0xFF, 0xFF, u"CANCEL.KEY", {0, 0, 0, 0, 0, 0}},         // 170
    {0xFF, 0xFF, u"FOR", {0, 0, 0, 0, 0, 0}},                // 171
    {0xFF, 0xFF, u"WHILE", {0, 0, 0, 0, 0, 0}},              // 172
    {0xFF, 0xFF, u"BREAK", {0, 0, 0, 0, 0, 0}},              // 173
    {0xFF, 0xFF, u"NEXT", {0, 0, 0, 0, 0, 0}},               // 174
    {0xFF, 0xFF, u"INITIATE", {0, 0, 0, 0, 0, 0}},           // 175
    {0xFF, 0xFF, u"REQUEST", {0, 0, 0, 0, 0, 0}},            // 176
    {0xFF, 0xFF, u"POKE", {0, 0, 0, 0, 0, 0}},               // 177
    {0xFF, 0xFF, u"EXECUTE", {0, 0, 0, 0, 0, 0}},            // 178
    {0xFF, 0xFF, u"TERMINATE", {0, 0, 0, 0, 0, 0}},          // 179
    {0xFF, 0xFF, u"RESTART", {0, 0, 0, 0, 0, 0}},            // 180
    {0xFF, 0xFF, u"HELP", {0, 0, 0, 0, 0, 0}},               // 181
    {0xFF, 0xFF, u"GET.BAR", {0, 0, 0, 0, 0, 0}},            // 182
    {1, 99, u"PRODUCT", {0x20, 0, 0, 0, 0, 0}},              // 183
    {1, 1, u"FACT", {0x40, 0, 0, 0, 0, 0}},                  // 184
    {0xFF, 0xFF, u"GET.CELL", {0, 0, 0, 0, 0, 0}},           // 185
    {0xFF, 0xFF, u"GET.WORKSPACE", {0, 0, 0, 0, 0, 0}},      // 186
    {0xFF, 0xFF, u"GET.WINDOW", {0, 0, 0, 0, 0, 0}},         // 187
    {0xFF, 0xFF, u"GET.DOCUMENT", {0, 0, 0, 0, 0, 0}},       // 188
    {3, 3, u"DPRODUCT", {0x20, 0x20, 0x20, 0, 0, 0}},        // 189
    {1, 1, u"ISNONTEXT", {0x40, 0, 0, 0, 0, 0}},             // 190
    {0xFF, 0xFF, u"GET.NOTE", {0, 0, 0, 0, 0, 0}},           // 191
    {0xFF, 0xFF, u"NOTE", {0, 0, 0, 0, 0, 0}},               // 192
    {1, 99, u"STDEVP", {0x20, 0, 0, 0, 0, 0}},               // 193
    {1, 99, u"VARP", {0x20, 0, 0, 0, 0, 0}},                 // 194
    {3, 3, u"DSTDEVP", {0x20, 0x20, 0x20, 0, 0, 0}},         // 195
    {3, 3, u"DVARP", {0x20, 0x20, 0x20, 0, 0, 0}},           // 196
    {1, 99, u"TRUNC", {0x40, 0, 0, 0, 0, 0}},                // 197
    {1, 1, u"ISLOGICAL", {0x40, 0, 0, 0, 0, 0}},             // 198
    {3, 3, u"DCOUNTA", {0x20, 0x20, 0x20, 0, 0, 0}},         // 199
    {0xFF, 0xFF, u"DELETE.BAR", {0, 0, 0, 0, 0, 0}},         // 200
    {0xFF, 0xFF, u"UNREGISTER", {0, 0, 0, 0, 0, 0}},         // 201
    {0xFF, 0xFF, u"202", {0, 0, 0, 0, 0, 0}},                // 202
    {0xFF, 0xFF, u"203", {0, 0, 0, 0, 0, 0}},                // 203
    {0xFF, 0xFF, u"USDOLLAR", {0, 0, 0, 0, 0, 0}},           // 204
    {0xFF, 0xFF, u"FINDB", {0, 0, 0, 0, 0, 0}},              // 205
    {0xFF, 0xFF, u"SEARCHB", {0, 0, 0, 0, 0, 0}},            // 206
    {0xFF, 0xFF, u"REPLACEB", {0, 0, 0, 0, 0, 0}},           // 207
    {0xFF, 0xFF, u"LEFTB", {0, 0, 0, 0, 0, 0}},              // 208
    {0xFF, 0xFF, u"RIGHTB", {0, 0, 0, 0, 0, 0}},             // 209
    {0xFF, 0xFF, u"MIDB", {0, 0, 0, 0, 0, 0}},               // 210
    {0xFF, 0xFF, u"LENB", {0, 0, 0, 0, 0, 0}},               // 211
    {2, 2, u"ROUNDUP", {0x40, 0x40, 0, 0, 0, 0}},            // 212
    {2, 2, u"ROUNDDOWN", {0x40, 0x40, 0, 0, 0, 0}},          // 213
    {0xFF, 0xFF, u"ASC", {0, 0, 0, 0, 0, 0}},                // 214
    {0xFF, 0xFF, u"DBCS", {0, 0, 0, 0, 0, 0}},               // 215
    {3, 99, u"RANK", {0x40, 0x20, 0x40, 0, 0, 0}},           // 216
    {0xFF, 0xFF, u"217", {0, 0, 0, 0, 0, 0}},                // 217
    {0xFF, 0xFF, u"218", {0, 0, 0, 0, 0, 0}},                // 218
    {5, 99, u"ADDRESS", {0x40, 0x40, 0x40, 0x40, 0x40, 0}},  // 219
    {1, 99, u"DAYS360", {0x40, 0, 0, 0, 0, 0}},              // 220
    {0, 0, u"TODAY", {0, 0, 0, 0, 0, 0}},                    // 221
    {1, 99, u"VDB", {0x40, 0, 0, 0, 0, 0}},                  // 222
    {0xFF, 0xFF, u"ELSE", {0, 0, 0, 0, 0, 0}},               // 223
    {0xFF, 0xFF, u"ELSE.IF", {0, 0, 0, 0, 0, 0}},            // 224
    {0xFF, 0xFF, u"END.IF", {0, 0, 0, 0, 0, 0}},             // 225
    {0xFF, 0xFF, u"FOR.CELL", {0, 0, 0, 0, 0, 0}},           // 226
    {1, 99, u"MEDIAN", {0x20, 0, 0, 0, 0, 0}},               // 227
    {1, 99, u"SUMPRODUCT", {0x60, 0, 0, 0, 0, 0}},           // 228
    {1, 1, u"SINH", {0x40, 0, 0, 0, 0, 0}},                  // 229
    {1, 1, u"COSH", {0x40, 0, 0, 0, 0, 0}},                  // 230
    {1, 1, u"TANH", {0x40, 0, 0, 0, 0, 0}},                  // 231
    {1, 1, u"ASINH", {0x40, 0, 0, 0, 0, 0}},                 // 232
    {1, 1, u"ACOSH", {0x40, 0, 0, 0, 0, 0}},                 // 233
    {1, 1, u"ATANH", {0x40, 0, 0, 0, 0, 0}},                 // 234
    {3, 3, u"DGET", {0x20, 0x20, 0x20, 0, 0, 0}},            // 235
    {0xFF, 0xFF, u"CREATE.OBJECT", {0, 0, 0, 0, 0, 0}},      // 236
    {0xFF, 0xFF, u"VOLATILE", {0, 0, 0, 0, 0, 0}},           // 237
    {0xFF, 0xFF, u"LAST.ERROR", {0, 0, 0, 0, 0, 0}},         // 238
    {0xFF, 0xFF, u"CUSTOM.UNDO", {0, 0, 0, 0, 0, 0}},        // 239
    {0xFF, 0xFF, u"CUSTOM.REPEAT", {0, 0, 0, 0, 0, 0}},      // 240
    {0xFF, 0xFF, u"FORMULA.CONVERT", {0, 0, 0, 0, 0, 0}},    // 241
    {0xFF, 0xFF, u"GET.LINK.INFO", {0, 0, 0, 0, 0, 0}},      // 242
    {0xFF, 0xFF, u"TEXT.BOX", {0, 0, 0, 0, 0, 0}},           // 243
    {0xFF, 0xFF, u"INFO", {0, 0, 0, 0, 0, 0}},               // 244
    {0xFF, 0xFF, u"GROUP", {0, 0, 0, 0, 0, 0}},              // 245
    {0xFF, 0xFF, u"GET.OBJECT", {0, 0, 0, 0, 0, 0}},         // 246
    {1, 99, u"DB", {0x40, 0, 0, 0, 0, 0}},                   // 247
    {0xFF, 0xFF, u"PAUSE", {0, 0, 0, 0, 0, 0}},              // 248
    {0xFF, 0xFF, u"249", {0, 0, 0, 0, 0, 0}},                // 249
    {0xFF, 0xFF, u"250", {0, 0, 0, 0, 0, 0}},                // 250
    {0xFF, 0xFF, u"RESUME", {0, 0, 0, 0, 0, 0}},             // 251
    {2, 2, u"FREQUENCY", {0x20, 0x20, 0, 0, 0, 0}},          // 252
    {0xFF, 0xFF, u"ADD.TOOLBAR", {0, 0, 0, 0, 0, 0}},        // 253
    {0xFF, 0xFF, u"DELETE.TOOLBAR", {0, 0, 0, 0, 0, 0}},     // 254
    {0xFF, 0xFF, u"255", {0, 0, 0, 0, 0, 0}},                // 255
    {0xFF, 0xFF, u"RESET.TOOLBAR", {0, 0, 0, 0, 0, 0}},      // 256
    {0xFF, 0xFF, u"EVALUATE", {0, 0, 0, 0, 0, 0}},           // 257
    {0xFF, 0xFF, u"GET.TOOLBAR", {0, 0, 0, 0, 0, 0}},        // 258
    {0xFF, 0xFF, u"GET.TOOL", {0, 0, 0, 0, 0, 0}},           // 259
    {0xFF, 0xFF, u"SPELLING.CHECK", {0, 0, 0, 0, 0, 0}},     // 260
    {0xFF, 0xFF, u"ERROR.TYPE", {0, 0, 0, 0, 0, 0}},         // 261
    {0xFF, 0xFF, u"APP.TITLE", {0, 0, 0, 0, 0, 0}},          // 262
    {0xFF, 0xFF, u"WINDOW.TITLE", {0, 0, 0, 0, 0, 0}},       // 263
    {0xFF, 0xFF, u"SAVE.TOOLBAR", {0, 0, 0, 0, 0, 0}},       // 264
    {0xFF, 0xFF, u"ENABLE.TOOL", {0, 0, 0, 0, 0, 0}},        // 265
    {0xFF, 0xFF, u"PRESS.TOOL", {0, 0, 0, 0, 0, 0}},         // 266
    {0xFF, 0xFF, u"REGISTER.ID", {0, 0, 0, 0, 0, 0}},        // 267
    {0xFF, 0xFF, u"GET.WORKBOOK", {0, 0, 0, 0, 0, 0}},       // 268
    {1, 99, u"AVEDEV", {0x20, 0, 0, 0, 0, 0}},               // 269
    {1, 99, u"BETADIST", {0x40, 0, 0, 0, 0, 0}},             // 270
    {1, 1, u"GAMMALN", {0x40, 0, 0, 0, 0, 0}},               // 271
    {1, 99, u"BETAINV", {0x40, 0, 0, 0, 0, 0}},              // 272
    {4, 4, u"BINOMDIST", {0x40, 0x40, 0x40, 0x40, 0, 0}},    // 273
    {2, 2, u"CHIDIST", {0x40, 0x40, 0, 0, 0, 0}},            // 274
    {2, 2, u"CHIINV", {0x40, 0x40, 0, 0, 0, 0}},             // 275
    {2, 2, u"COMBIN", {0x40, 0x40, 0, 0, 0, 0}},             // 276
    {3, 3, u"CONFIDENCE", {0x40, 0x40, 0x40, 0, 0, 0}},      // 277
    {3, 3, u"CRITBINOM", {0x40, 0x40, 0x40, 0, 0, 0}},       // 278
    {1, 1, u"EVEN", {0x40, 0, 0, 0, 0, 0}},                  // 279
    {3, 3, u"EXPONDIST", {0x40, 0x40, 0x40, 0, 0, 0}},       // 280
    {3, 3, u"FDIST", {0x40, 0x40, 0x40, 0, 0, 0}},           // 281
    {3, 3, u"FINV", {0x40, 0x40, 0x40, 0, 0, 0}},            // 282
    {1, 1, u"FISHER", {0x40, 0, 0, 0, 0, 0}},                // 283
    {1, 1, u"FISHERINV", {0x40, 0, 0, 0, 0, 0}},             // 284
    {2, 2, u"FLOOR", {0x40, 0x40, 0, 0, 0, 0}},              // 285
    {4, 4, u"GAMMADIST", {0x40, 0x40, 0x40, 0x40, 0, 0}},    // 286
    {3, 3, u"GAMMAINV", {0x40, 0x40, 0x40, 0, 0, 0}},        // 287
    {2, 2, u"CEILING", {0x40, 0x40, 0, 0, 0, 0}},            // 288
    {4, 4, u"HYPGEOMDIST", {0x40, 0x40, 0x40, 0x40, 0, 0}},  // 289
    {3, 3, u"LOGNORMDIST", {0x40, 0x40, 0x40, 0, 0, 0}},     // 290
    {3, 3, u"LOGINV", {0x40, 0x40, 0x40, 0, 0, 0}},          // 291
    {3, 3, u"NEGBINOMDIST", {0x40, 0x40, 0x40, 0, 0, 0}},    // 292
    {4, 4, u"NORMDIST", {0x40, 0x40, 0x40, 0x40, 0, 0}},     // 293
    {1, 1, u"NORMSDIST", {0x40, 0, 0, 0, 0, 0}},             // 294
    {3, 3, u"NORMINV", {0x40, 0x40, 0x40, 0, 0, 0}},         // 295
    {1, 1, u"NORMSINV", {0x40, 0, 0, 0, 0, 0}},              // 296
    {3, 3, u"STANDARDIZE", {0x40, 0x40, 0x40, 0, 0, 0}},     // 297
    {1, 1, u"ODD", {0x40, 0, 0, 0, 0, 0}},                   // 298
    {2, 2, u"PERMUT", {0x40, 0x40, 0, 0, 0, 0}},             // 299
    {3, 3, u"POISSON", {0x40, 0x40, 0x40, 0, 0, 0}},         // 300
    {3, 3, u"TDIST", {0x40, 0x40, 0x40, 0, 0, 0}},           // 301
    {4, 4, u"WEIBULL", {0x40, 0x40, 0x40, 0x40, 0, 0}},      // 302
    {2, 2, u"SUMXMY2", {0x60, 0x60, 0, 0, 0, 0}},            // 303
    {2, 2, u"SUMX2MY2", {0x60, 0x60, 0, 0, 0, 0}},           // 304
    {2, 2, u"SUMX2PY2", {0x60, 0x60, 0, 0, 0, 0}},           // 305
    {2, 2, u"CHITEST", {0x60, 0x60, 0, 0, 0, 0}},            // 306
    {2, 2, u"CORREL", {0x60, 0x60, 0, 0, 0, 0}},             // 307
    {2, 2, u"COVAR", {0x60, 0x60, 0, 0, 0, 0}},              // 308
    {3, 3, u"FORECAST", {0x40, 0x60, 0x60, 0, 0, 0}},        // 309
    {2, 2, u"FTEST", {0x60, 0x60, 0, 0, 0, 0}},              // 310
    {2, 2, u"INTERCEPT", {0x60, 0x60, 0, 0, 0, 0}},          // 311
    {2, 2, u"PEARSON", {0x60, 0x60, 0, 0, 0, 0}},            // 312
    {2, 2, u"RSQ", {0x60, 0x60, 0, 0, 0, 0}},                // 313
    {2, 2, u"STEYX", {0x60, 0x60, 0, 0, 0, 0}},              // 314
    {2, 2, u"SLOPE", {0x60, 0x60, 0, 0, 0, 0}},              // 315
    {4, 4, u"TTEST", {0x60, 0x60, 0x40, 0x40, 0, 0}},        // 316
    {3, 99, u"PROB", {0x60, 0x60, 0x40, 0, 0, 0}},           // 317
    {1, 99, u"DEVSQ", {0x20, 0, 0, 0, 0, 0}},                // 318
    {1, 99, u"GEOMEAN", {0x20, 0, 0, 0, 0, 0}},              // 319
    {1, 99, u"HARMEAN", {0x20, 0, 0, 0, 0, 0}},              // 320
    {1, 99, u"SUMSQ", {0x20, 0, 0, 0, 0, 0}},                // 321
    {1, 99, u"KURT", {0x20, 0, 0, 0, 0, 0}},                 // 322
    {1, 99, u"SKEW", {0x20, 0, 0, 0, 0, 0}},                 // 323
    {2, 99, u"ZTEST", {0x20, 0x40, 0, 0, 0, 0}},             // 324
    {2, 2, u"LARGE", {0x20, 0x40, 0, 0, 0, 0}},              // 325
    {2, 2, u"SMALL", {0x20, 0x40, 0, 0, 0, 0}},              // 326
    {2, 2, u"QUARTILE", {0x20, 0x40, 0, 0, 0, 0}},           // 327
    {2, 2, u"PERCENTILE", {0x20, 0x40, 0, 0, 0, 0}},         // 328
    {2, 99, u"PERCENTRANK", {0x20, 0x40, 0, 0, 0, 0}},       // 329
    {1, 99, u"MODE", {0x60, 0, 0, 0, 0, 0}},                 // 330
    {2, 2, u"TRIMMEAN", {0x20, 0x40, 0, 0, 0, 0}},           // 331
    {2, 2, u"TINV", {0x40, 0x40, 0, 0, 0, 0}},               // 332
    {0xFF, 0xFF, u"333", {0, 0, 0, 0, 0, 0}},                // 333
    {0xFF, 0xFF, u"MOVIE.COMMAND", {0, 0, 0, 0, 0, 0}},      // 334
    {0xFF, 0xFF, u"GET.MOVIE", {0, 0, 0, 0, 0, 0}},          // 335
    {1, 99, u"CONCATENATE", {0x40, 0, 0, 0, 0, 0}},          // 336
    {2, 2, u"POWER", {0x40, 0x40, 0, 0, 0, 0}},              // 337
    {0xFF, 0xFF, u"PIVOT.ADD.DATA", {0, 0, 0, 0, 0, 0}},     // 338
    {0xFF, 0xFF, u"GET.PIVOT.TABLE", {0, 0, 0, 0, 0, 0}},    // 339
    {0xFF, 0xFF, u"GET.PIVOT.FIELD", {0, 0, 0, 0, 0, 0}},    // 340
    {0xFF, 0xFF, u"GET.PIVOT.ITEM", {0, 0, 0, 0, 0, 0}},     // 341
    {1, 1, u"RADIANS", {0x40, 0, 0, 0, 0, 0}},               // 342
    {1, 1, u"DEGREES", {0x40, 0, 0, 0, 0, 0}},               // 343
    {2, 99, u"SUBTOTAL", {0x40, 0x20, 0, 0, 0, 0}},          // 344
    {3, 99, u"SUMIF", {0x20, 0x40, 0x20, 0, 0, 0}},          // 345
    {2, 2, u"COUNTIF", {0x20, 0x40, 0, 0, 0, 0}},            // 346
    {1, 1, u"COUNTBLANK", {0x20, 0, 0, 0, 0, 0}},            // 347
    {0xFF, 0xFF, u"SCENARIO.GET", {0, 0, 0, 0, 0, 0}},       // 348
    {0xFF, 0xFF, u"OPTIONS.LISTS.GET", {0, 0, 0, 0, 0, 0}},  // 349
    {4, 4, u"ISPMT", {0x40, 0x40, 0x40, 0x40, 0, 0}},        // 350
    {0xFF, 0xFF, u"DATEDIF", {0, 0, 0, 0, 0, 0}},            // 351
    {0xFF, 0xFF, u"DATESTRING", {0, 0, 0, 0, 0, 0}},         // 352
    {0xFF, 0xFF, u"NUMBERSTRING", {0, 0, 0, 0, 0, 0}},       // 353
    {2, 99, u"ROMAN", {0x40, 0x40, 0, 0, 0, 0}},             // 354
    {0xFF, 0xFF, u"OPEN.DIALOG", {0, 0, 0, 0, 0, 0}},        // 355
    {0xFF, 0xFF, u"SAVE.DIALOG", {0, 0, 0, 0, 0, 0}},        // 356
    {0xFF, 0xFF, u"VIEW.GET", {0, 0, 0, 0, 0, 0}},           // 357
    {0xFF, 0xFF, u"GETPIVOTDATA", {0, 0, 0, 0, 0, 0}},       // 358
    {1, 2, u"HYPERLINK", {0, 0, 0, 0, 0, 0}},                // 359
    {1, 1, u"PHONETIC", {0, 0, 0, 0, 0, 0}},                 // 360
    {1, 99, u"AVERAGEA", {0x20, 0, 0, 0, 0, 0}},             // 361
    {1, 99, u"MAXA", {0x20, 0, 0, 0, 0, 0}},                 // 362
    {1, 99, u"MINA", {0x20, 0, 0, 0, 0, 0}},                 // 363
    {1, 99, u"STDEVPA", {0x20, 0, 0, 0, 0, 0}},              // 364
    {1, 99, u"VARPA", {0x20, 0, 0, 0, 0, 0}},                // 365
    {1, 99, u"STDEVA", {0x20, 0, 0, 0, 0, 0}},               // 366
    {1, 99, u"VARA", {0x20, 0, 0, 0, 0, 0}},                 // 367
    {1, 1, u"BAHTTEXT", {0, 0, 0, 0, 0, 0}},                 // 368
    {1, 1, u"THAIDAYOFWEEK", {0, 0, 0, 0, 0, 0}},            // 369
    {1, 1, u"THAIDIGIT", {0, 0, 0, 0, 0, 0}},                // 370
    {1, 1, u"THAIMONTHOFYEAR", {0, 0, 0, 0, 0, 0}},          // 371
    {1, 1, u"THAINUMSOUND", {0, 0, 0, 0, 0, 0}},             // 372
    {1, 1, u"THAINUMSTRING", {0, 0, 0, 0, 0, 0}},            // 373
    {1, 1, u"THAISTRINGLENGTH", {0, 0, 0, 0, 0, 0}},         // 374
    {1, 1, u"ISTHAIDIGIT", {0, 0, 0, 0, 0, 0}},              // 375
    {1, 1, u"ROUNDBAHTDOWN", {0, 0, 0, 0, 0, 0}},            // 376
    {1, 1, u"ROUNDBAHTUP", {0, 0, 0, 0, 0, 0}},              // 377
    {1, 1, u"THAIYEAR", {0, 0, 0, 0, 0, 0}},                 // 378
    {1, 99, u"RTD", {0, 0, 0, 0, 0, 0}},                     // 379
    {1, 1, u"ISHYPERLINK", {0, 0, 0, 0, 0, 0}},              // 380
};

// Maps each row name to its row number so a name lookup takes one hash probe instead of a scan of
// the table. Placeholder rows are indexed too, so dotted macro names and the rows named by their
// own number (u"202" maps to 202) are found like real functions.
const std::unordered_map<std::u16string_view, int32_t>& NameIndex() {
  // The static local is built once, on the first call, and C++ makes that initialization
  // thread-safe. Its keys are views of the names held in the constant table, which exists for the
  // whole program, so the views stay valid.
  static const std::unordered_map<std::u16string_view, int32_t> index = [] {
    // The map is filled here and then returned into the static, which is const after that, so
    // lookups only read it.
    std::unordered_map<std::u16string_view, int32_t> map;
    // emplace keeps an existing key: a name that occurs twice finds its first row.
    for (int32_t i = 0; i < kExcelFunctionCount; ++i) map.emplace(kFunctions[i].name, i);
    return map;
  }();
  // Returns a reference to the static map; callers must not keep anything beyond the views and
  // numbers it holds, which refer to the table.
  return index;
}

}  // namespace

// The reference points into the constant table, so it stays valid for the program's life and needs
// no copy. A number read from a stored formula can be anything, so it is checked before indexing.
const TExcelFunction& ExcelFunction(int32_t number) {
  // Both ends are checked because the number is signed: -1 and kExcelFunctionCount both throw,
  // while 0 (COUNT) and the last row are accepted.
  if (number < 0 || number >= kExcelFunctionCount) {
    // For -1 the message reads "Function number -1 outside the function table". Callers that
    // decode untrusted input must catch ERangeError or check the number first.
    throw rtl::ERangeError("Function number " + std::to_string(number) + " outside the function table");
  }
  // Rows whose counts are both 0xFF are returned like any other row. A caller that needs a real
  // worksheet function must test the counts itself.
  return kFunctions[number];
}

// The match is exact and case-sensitive, because the keys are the uppercase names as written in
// the table. u"SUM" gives 4 and u"GET.CELL" gives 185, but u"sum" gives -1, so callers must
// uppercase the name first.
int32_t FindExcelFunction(std::u16string_view upper_name) {
  // The first call here pays for building the index over every row; later calls reuse it.
  const auto& index = NameIndex();
  const auto found = index.find(upper_name);
  // -1 can never be a row number, since rows start at 0. A result of zero or more can be passed
  // straight to ExcelFunction, which then returns the row carrying that name.
  return found == index.end() ? -1 : found->second;
}

// Gives the class byte for the argument at position index, counting from 0. It takes the last
// nonzero byte at or before that position, so a row lists classes only until they stop changing.
// For NPV, {0x40, 0x20, 0, ...}, position 0 gives 0x40 and positions 1, 5 or 40 all give 0x20. The
// row's argument counts are not consulted, so a position past the maximum still gets a class.
uint8_t ArgumentClass(const TExcelFunction& row, int32_t index) {
  // Stays kClassNone when no nonzero byte is found: for a negative index, since the loop does not
  // run, and for rows whose bytes are all zero, such as NA, PI, HYPERLINK and the placeholder
  // rows, at every position.
  uint8_t result = kClassNone;
  // Stopping at the array size keeps the read inside the six slots. For an index of 6 or more, the
  // loop scans the whole array, and the last nonzero slot decides the result.
  for (int32_t i = 0; i <= index && i < static_cast<int32_t>(row.arg_classes.size()); ++i) {
    // Zero slots are skipped rather than taken, so a zero after a nonzero class inherits it.
    // LOOKUP's third slot is written out as 0x20 and would give the same result if it were 0.
    if (row.arg_classes[static_cast<size_t>(i)] != 0) result = row.arg_classes[static_cast<size_t>(i)];
  }
  return result;
}

}  // namespace workbook
