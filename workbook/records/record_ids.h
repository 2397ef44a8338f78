/*
 * Names each BIFF record id as a 16-bit constant, grouped by where the record appears: the
 * workbook globals, names and external references, sheet settings, cell records, drawings and
 * charts. Placeholder ids from 0x8001 upward share this id space, so a template can hold them as
 * ordinary records of empty body; the globals use 0x80xx and sheets use 0x81xx. globals_template.h
 * reads several ids by literal value (0x0040, 0x00DA, 0x008D, 0x000E, 0x01B7, 0x0019, 0x003D,
 * 0x008C, 0x01C1, 0x0809), so changing a value here does not change those accessors.
 */
#pragma once
// Every BIFF record id of the workbook writer, and the placeholders that mark where the file
// writer inserts generated records into the templates. A new record's id goes here, nowhere
// else.

#include <cstdint>

namespace workbook {

// Carries on the body of the record before it when that body passes the BIFF8 limit of 8224 bytes,
// the same default size that TestBook gives EncodeFormula.
inline constexpr uint16_t kIdContinue = 0x003C;

// Workbook globals.
inline constexpr uint16_t kIdBof = 0x0809;
// Closes a substream; it is the last record of the globals template.
inline constexpr uint16_t kIdEof = 0x000A;
inline constexpr uint16_t kIdFilePass = 0x002F;
// The globals template gives it a 112-byte body, which holds the user name.
inline constexpr uint16_t kIdWriteAccess = 0x005C;
// The globals template stores the word 1200 here.
inline constexpr uint16_t kIdCodePage = 0x0042;
inline constexpr uint16_t kIdDsf = 0x0161;
// Added to the globals template with an empty body.
inline constexpr uint16_t kIdTabId = 0x013D;
inline constexpr uint16_t kIdFnGroupCount = 0x009C;
inline constexpr uint16_t kIdWindowProtect = 0x0019;
inline constexpr uint16_t kIdProtect = 0x0012;
inline constexpr uint16_t kIdPassword = 0x0013;
inline constexpr uint16_t kIdProt4Rev = 0x01AF;
// The globals template fills its 18 bytes with nine words.
inline constexpr uint16_t kIdWindow1 = 0x003D;
inline constexpr uint16_t kIdBackup = 0x0040;
inline constexpr uint16_t kIdHideObj = 0x008D;
inline constexpr uint16_t kIdDateMode = 0x0022;
inline constexpr uint16_t kIdPrecision = 0x000E;
inline constexpr uint16_t kIdRefreshAll = 0x01B7;
inline constexpr uint16_t kIdBookBool = 0x00DA;

// Defined names and external references.
inline constexpr uint16_t kIdName = 0x0018;
// One SUPBOOK per referenced workbook, the own workbook included, with its sheet count first in
// the body.
inline constexpr uint16_t kIdSupBook = 0x01AE;
inline constexpr uint16_t kIdExternName = 0x0023;
inline constexpr uint16_t kIdXct = 0x0059;
inline constexpr uint16_t kIdCrn = 0x005A;
// Its body begins with the entry count; each entry names a SUPBOOK and the first and last sheet,
// 0xFFFF for a deleted sheet.
inline constexpr uint16_t kIdExternSheet = 0x0017;
// Both this and RECALCID sit in the globals template between the sheet-list and names
// placeholders.
inline constexpr uint16_t kIdCountry = 0x008C;
inline constexpr uint16_t kIdRecalcId = 0x01C1;
// Font, format, XF, style and palette are the kinds that the kPlaceholderFormats comment lists for
// its slot.
inline constexpr uint16_t kIdFont = 0x0031;
inline constexpr uint16_t kIdFormat = 0x041E;
inline constexpr uint16_t kIdXf = 0x00E0;
inline constexpr uint16_t kIdStyle = 0x0293;
inline constexpr uint16_t kIdPalette = 0x0092;
// The kind that the sheet-list placeholder stands for.
inline constexpr uint16_t kIdBoundsheet = 0x0085;
// The BIFF4 forms of the worksheet file below Excel 5.
inline constexpr uint16_t kIdBofBiff4 = 0x0409;
inline constexpr uint16_t kIdFontBiff4 = 0x0231;
inline constexpr uint16_t kIdXfBiff4 = 0x0443;
inline constexpr uint16_t kIdFormulaBiff4 = 0x0406;
// SST and EXTSST are the shared strings, written in the kPlaceholderSharedStrings slot.
inline constexpr uint16_t kIdSst = 0x00FC;
inline constexpr uint16_t kIdExtSst = 0x00FF;

// Sheet substreams.
inline constexpr uint16_t kIdCalcMode = 0x000D;
inline constexpr uint16_t kIdCalcCount = 0x000C;
inline constexpr uint16_t kIdRefMode = 0x000F;
inline constexpr uint16_t kIdIteration = 0x0011;
inline constexpr uint16_t kIdDelta = 0x0010;
inline constexpr uint16_t kIdSaveRecalc = 0x005F;
inline constexpr uint16_t kIdPrintGridlines = 0x002B;
inline constexpr uint16_t kIdPrintHeaders = 0x002A;
inline constexpr uint16_t kIdGridSet = 0x0082;
inline constexpr uint16_t kIdGuts = 0x0080;
inline constexpr uint16_t kIdDefaultRowHeight = 0x0225;
inline constexpr uint16_t kIdWsBool = 0x0081;
inline constexpr uint16_t kIdHCenter = 0x0083;
inline constexpr uint16_t kIdVCenter = 0x0084;
inline constexpr uint16_t kIdSetup = 0x00A1;
inline constexpr uint16_t kIdDefColWidth = 0x0055;
// The DIMENSIONS of a sheet.
inline constexpr uint16_t kIdDimensions = 0x0200;
inline constexpr uint16_t kIdWindow2 = 0x023E;
inline constexpr uint16_t kIdSelection = 0x001D;
inline constexpr uint16_t kIdColInfo = 0x007D;
inline constexpr uint16_t kIdRow = 0x0208;
inline constexpr uint16_t kIdMergedCells = 0x00E5;
inline constexpr uint16_t kIdHorizontalPageBreaks = 0x001B;
inline constexpr uint16_t kIdVerticalPageBreaks = 0x001A;
inline constexpr uint16_t kIdHeader = 0x0014;
inline constexpr uint16_t kIdFooter = 0x0015;
inline constexpr uint16_t kIdLeftMargin = 0x0026;
inline constexpr uint16_t kIdRightMargin = 0x0027;
inline constexpr uint16_t kIdTopMargin = 0x0028;
inline constexpr uint16_t kIdBottomMargin = 0x0029;
inline constexpr uint16_t kIdScl = 0x00A0;
inline constexpr uint16_t kIdPane = 0x0041;
// Like kIdHlinkTooltip, this id lies above 0x0800, still well below the placeholder range.
inline constexpr uint16_t kIdSheetProtection = 0x0867;
// Validations, hyperlinks and conditional formats of a sheet.
inline constexpr uint16_t kIdDval = 0x01B2;
inline constexpr uint16_t kIdDv = 0x01BE;
inline constexpr uint16_t kIdHlink = 0x01B8;
inline constexpr uint16_t kIdHlinkTooltip = 0x0800;
inline constexpr uint16_t kIdCondFmt = 0x01B0;
inline constexpr uint16_t kIdCf = 0x01B1;

// The cell block.
inline constexpr uint16_t kIdBlank = 0x0201;
inline constexpr uint16_t kIdMulBlank = 0x00BE;
inline constexpr uint16_t kIdRk = 0x027E;
inline constexpr uint16_t kIdMulRk = 0x00BD;
inline constexpr uint16_t kIdNumber = 0x0203;
// Points at an entry of the shared-string table rather than holding its own text.
inline constexpr uint16_t kIdLabelSst = 0x00FD;
inline constexpr uint16_t kIdLabel = 0x0204;
inline constexpr uint16_t kIdBoolErr = 0x0205;
inline constexpr uint16_t kIdFormula = 0x0006;
// In BIFF, the STRING record follows a FORMULA record whose result is text.
inline constexpr uint16_t kIdString = 0x0207;
inline constexpr uint16_t kIdArray = 0x0221;

// Drawings: the drawing group of the globals, a sheet's drawing records, the objects that follow
// its shapes, their texts and the cell comments.
inline constexpr uint16_t kIdMsoDrawingGroup = 0x00EB;
inline constexpr uint16_t kIdMsoDrawing = 0x00EC;
inline constexpr uint16_t kIdObj = 0x005D;
inline constexpr uint16_t kIdTxo = 0x01B6;
inline constexpr uint16_t kIdNote = 0x001C;
inline constexpr uint16_t kIdImData = 0x007F;

// Charts: the records of a chart substream that the chart model reads or writes by name.
inline constexpr uint16_t kIdPrintSize = 0x0033;
// Chart records use the 0x10xx block, so they do not collide with sheet or globals ids.
inline constexpr uint16_t kIdChartUnits = 0x1001;
inline constexpr uint16_t kIdChart = 0x1002;
inline constexpr uint16_t kIdChartSeries = 0x1003;
inline constexpr uint16_t kIdChartDataFormat = 0x1006;
inline constexpr uint16_t kIdChartLineFormat = 0x1007;
inline constexpr uint16_t kIdChartMarkerFormat = 0x1009;
inline constexpr uint16_t kIdChartAreaFormat = 0x100A;
inline constexpr uint16_t kIdChartPieFormat = 0x100B;
inline constexpr uint16_t kIdChartAttachedLabel = 0x100C;
inline constexpr uint16_t kIdChartSeriesText = 0x100D;
inline constexpr uint16_t kIdChartFormat = 0x1014;
inline constexpr uint16_t kIdChartLegend = 0x1015;
inline constexpr uint16_t kIdChartBar = 0x1017;
inline constexpr uint16_t kIdChartLine = 0x1018;
inline constexpr uint16_t kIdChartPie = 0x1019;
inline constexpr uint16_t kIdChartArea = 0x101A;
inline constexpr uint16_t kIdChartScatter = 0x101B;
inline constexpr uint16_t kIdChartAxis = 0x101D;
inline constexpr uint16_t kIdChartTick = 0x101E;
inline constexpr uint16_t kIdChartValueRange = 0x101F;
inline constexpr uint16_t kIdChartCatSerRange = 0x1020;
inline constexpr uint16_t kIdChartAxisLineFormat = 0x1021;
inline constexpr uint16_t kIdChartFormatLink = 0x1022;
inline constexpr uint16_t kIdChartDefaultText = 0x1024;
inline constexpr uint16_t kIdChartText = 0x1025;
inline constexpr uint16_t kIdChartFontX = 0x1026;
inline constexpr uint16_t kIdChartObjectLink = 0x1027;
inline constexpr uint16_t kIdChartFrame = 0x1032;
// Begin and End open and close one level of the chart's record tree.
inline constexpr uint16_t kIdChartBegin = 0x1033;
inline constexpr uint16_t kIdChartEnd = 0x1034;
inline constexpr uint16_t kIdChartPlotArea = 0x1035;
inline constexpr uint16_t kIdChart3D = 0x103A;
inline constexpr uint16_t kIdChartRadar = 0x103E;
inline constexpr uint16_t kIdChartSurface = 0x103F;
inline constexpr uint16_t kIdChartRadarArea = 0x1040;
inline constexpr uint16_t kIdChartAxisParent = 0x1041;
inline constexpr uint16_t kIdChartShtProps = 0x1044;
inline constexpr uint16_t kIdChartSerToCrt = 0x1045;
inline constexpr uint16_t kIdChartAxesUsed = 0x1046;
inline constexpr uint16_t kIdChartPos = 0x104F;
inline constexpr uint16_t kIdChartAi = 0x1051;
inline constexpr uint16_t kIdChart3DBarShape = 0x105F;
inline constexpr uint16_t kIdChartFbi = 0x1060;
inline constexpr uint16_t kIdChartBopPop = 0x1061;
inline constexpr uint16_t kIdChartAxcExt = 0x1062;
inline constexpr uint16_t kIdChartPlotGrowth = 0x1064;
inline constexpr uint16_t kIdChartSiIndex = 0x1065;
inline constexpr uint16_t kIdChartGelFrame = 0x1066;
// The root of a chart's record tree: never written itself.
inline constexpr uint16_t kIdChartRoot = 0xFFFA;

// Placeholders of the globals: fonts, formats, XF, styles and palette; the sheet list; names;
// the drawing group; the shared strings.
inline constexpr uint16_t kPlaceholderFormats = 0x8001;
inline constexpr uint16_t kPlaceholderSheetList = 0x8002;
inline constexpr uint16_t kPlaceholderNames = 0x8003;
inline constexpr uint16_t kPlaceholderDrawingGroup = 0x8004;
inline constexpr uint16_t kPlaceholderSharedStrings = 0x8005;
// Placeholders of a sheet: page breaks; header and footer; margins; columns; rows and cells;
// drawing, pane, merged cells and the other sheet extras.
inline constexpr uint16_t kPlaceholderPageBreaks = 0x8101;
inline constexpr uint16_t kPlaceholderHeaderFooter = 0x8102;
inline constexpr uint16_t kPlaceholderMargins = 0x8103;
inline constexpr uint16_t kPlaceholderColumns = 0x8104;
inline constexpr uint16_t kPlaceholderCells = 0x8105;
// The highest sheet slot; a new sheet placeholder would take the next free 0x81xx value.
inline constexpr uint16_t kPlaceholderSheetExtras = 0x8106;

}  // namespace workbook
