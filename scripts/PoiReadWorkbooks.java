// Reads written workbooks with Apache POI, the way a program built on it would: every cell with
// its value and formula, the comments and hyperlinks of the cells, the defined names, the
// validations and conditional formats, every shape of the drawings (pictures, comments, text
// boxes, controls) and the series of every chart. Excel 5.0 and 4.0 files, which POI's workbook
// model does not take, go through its extractor of old files.
//
//   java -cp <POI and its jars> PoiReadWorkbooks.java <report folder> <file.xls>...
//
// Writes <report folder>/<file name without .xls>.poi for each file: what POI read, one line a
// sheet and a drawing, and for each chart a line "chart " followed by a JSON object with the
// sheet, the values range of every series and the point count of every series. When POI raises,
// the report ends with "POI failed: " and the exception with its stack; the program then goes on
// with the next file and ends with status 1.
import java.io.File;
import java.io.PrintStream;
import java.util.List;
import org.apache.poi.hssf.extractor.OldExcelExtractor;
import org.apache.poi.hssf.usermodel.HSSFCell;
import org.apache.poi.hssf.usermodel.HSSFChart;
import org.apache.poi.hssf.usermodel.HSSFComment;
import org.apache.poi.hssf.usermodel.HSSFPatriarch;
import org.apache.poi.hssf.usermodel.HSSFPicture;
import org.apache.poi.hssf.usermodel.HSSFPictureData;
import org.apache.poi.hssf.usermodel.HSSFRow;
import org.apache.poi.hssf.usermodel.HSSFShape;
import org.apache.poi.hssf.usermodel.HSSFShapeContainer;
import org.apache.poi.hssf.usermodel.HSSFSheet;
import org.apache.poi.hssf.usermodel.HSSFSimpleShape;
import org.apache.poi.hssf.usermodel.HSSFTextbox;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.poifs.filesystem.FileMagic;
import org.apache.poi.poifs.filesystem.POIFSFileSystem;
import org.apache.poi.ss.usermodel.CellType;
import org.apache.poi.ss.usermodel.ConditionalFormatting;
import org.apache.poi.ss.usermodel.ConditionalFormattingRule;
import org.apache.poi.ss.usermodel.DataValidation;
import org.apache.poi.ss.usermodel.Hyperlink;
import org.apache.poi.ss.usermodel.Name;
import org.apache.poi.ss.usermodel.SheetConditionalFormatting;
import org.apache.poi.ss.util.CellRangeAddressBase;
import org.apache.poi.ss.util.CellReference;

public class PoiReadWorkbooks {
  private static PrintStream out;

  public static void main(String[] args) throws Exception {
    int failed = 0;
    for (int i = 1; i < args.length; ++i) {
      File file = new File(args[i]);
      String base = file.getName().replaceFirst("\\.xls$", "");
      try (PrintStream report = new PrintStream(new File(args[0], base + ".poi"), "UTF-8")) {
        out = report;
        try {
          read(file);
        } catch (Throwable error) {
          out.println("POI failed: " + error);
          error.printStackTrace(out);
          ++failed;
        }
      }
    }
    System.exit(failed == 0 ? 0 : 1);
  }

  private static void read(File file) throws Exception {
    // POI's workbook model reads BIFF8 only, from the stream "Workbook" of a compound document;
    // a BIFF4 file is a plain record stream.
    boolean biff8 = false;
    if (FileMagic.valueOf(file) == FileMagic.OLE2) {
      try (POIFSFileSystem fs = new POIFSFileSystem(file, true)) {
        biff8 = fs.getRoot().hasEntry("Workbook");
      }
    }
    if (!biff8) {
      try (OldExcelExtractor old = new OldExcelExtractor(file)) {
        out.println(
            "old format BIFF" + old.getBiffVersion() + ", " + old.getText().length() + " characters of text");
      }
      return;
    }
    try (HSSFWorkbook book = new HSSFWorkbook(new POIFSFileSystem(file, true))) {
      out.println("sheets " + book.getNumberOfSheets() + ", pictures " + book.getAllPictures().size());
      for (HSSFPictureData picture : book.getAllPictures()) picture.getData();
      for (Name name : book.getAllNames()) {
        if (!name.isFunctionName()) {
          name.getRefersToFormula();
        }
      }
      for (int s = 0; s < book.getNumberOfSheets(); ++s) readSheet(book.getSheetAt(s));
    }
  }

  private static void readSheet(HSSFSheet sheet) {
    int cells = 0, comments = 0, links = 0;
    for (int r = sheet.getFirstRowNum(); r <= sheet.getLastRowNum(); ++r) {
      HSSFRow row = sheet.getRow(r);
      if (row == null) {
        continue;
      }
      for (int c = Math.max(0, row.getFirstCellNum()); c < row.getLastCellNum(); ++c) {
        HSSFCell cell = row.getCell(c);
        if (cell == null) {
          continue;
        }
        ++cells;
        readValue(cell, cell.getCellType());
        if (cell.getCellComment() != null) {
          cell.getCellComment().getString();
          ++comments;
        }
        Hyperlink link = cell.getHyperlink();
        if (link != null) {
          link.getAddress();
          ++links;
        }
      }
    }
    for (DataValidation validation : sheet.getDataValidations()) {
      validation.getValidationConstraint().getFormula1();
      validation.getRegions().getCellRangeAddresses();
    }
    SheetConditionalFormatting formats = sheet.getSheetConditionalFormatting();
    for (int i = 0; i < formats.getNumConditionalFormattings(); ++i) {
      ConditionalFormatting format = formats.getConditionalFormattingAt(i);
      for (int r = 0; r < format.getNumberOfRules(); ++r) {
        ConditionalFormattingRule rule = format.getRule(r);
        rule.getFormula1();
      }
    }
    out.println("sheet " + sheet.getSheetName() + ": cells " + cells + ", comments " + comments + ", links "
        + links + ", validations " + sheet.getDataValidations().size() + ", conditional formats "
        + formats.getNumConditionalFormattings());
    HSSFPatriarch patriarch = sheet.getDrawingPatriarch();
    if (patriarch != null) {
      int[] counts = new int[4]; // shapes, pictures, comments, texts
      readShapes(patriarch, counts);
      out.println("drawing of " + sheet.getSheetName() + ": shapes " + counts[0] + ", pictures " + counts[1]
          + ", comments " + counts[2] + ", texts " + counts[3]);
    }
    for (HSSFChart chart : HSSFChart.getSheetCharts(sheet)) {
      StringBuilder ranges = new StringBuilder();
      StringBuilder points = new StringBuilder();
      for (HSSFChart.HSSFSeries series : chart.getSeries()) {
        String separator = ranges.length() == 0 ? "" : ", ";
        ranges.append(separator).append(jsonText(rangeText(series.getValuesCellRange())));
        points.append(separator).append(series.getNumValues());
      }
      out.println("chart {\"sheet\": " + jsonText(sheet.getSheetName()) + ", \"series\": [" + ranges
          + "], \"points\": [" + points + "]}");
    }
  }

  private static String jsonText(String text) {
    StringBuilder json = new StringBuilder("\"");
    for (char c : text.toCharArray()) {
      if (c == '"' || c == '\\') {
        json.append('\\').append(c);
      } else if (c < 0x20) {
        json.append(String.format("\\u%04x", (int) c));
      } else {
        json.append(c);
      }
    }
    return json.append('"').toString();
  }

  private static String rangeText(CellRangeAddressBase range) {
    if (range == null) {
      return "-";
    }
    return new CellReference(range.getFirstRow(), range.getFirstColumn()).formatAsString() + ":"
        + new CellReference(range.getLastRow(), range.getLastColumn()).formatAsString();
  }

  private static void readValue(HSSFCell cell, CellType type) {
    switch (type) {
      case NUMERIC:
        cell.getNumericCellValue();
        break;
      case STRING:
        cell.getRichStringCellValue().getString();
        break;
      case BOOLEAN:
        cell.getBooleanCellValue();
        break;
      case ERROR:
        cell.getErrorCellValue();
        break;
      case FORMULA:
        cell.getCellFormula();
        readValue(cell, cell.getCachedFormulaResultType());
        break;
      default:
        break;
    }
  }

  private static void readShapes(HSSFShapeContainer container, int[] counts) {
    List<HSSFShape> children = container.getChildren();
    for (HSSFShape shape : children) {
      ++counts[0];
      shape.getAnchor();
      if (shape instanceof HSSFPicture) {
        ((HSSFPicture) shape).getPictureData();
        ++counts[1];
      } else if (shape instanceof HSSFComment) {
        HSSFComment comment = (HSSFComment) shape;
        comment.getAuthor();
        comment.getString();
        ++counts[2];
      } else if (shape instanceof HSSFTextbox) {
        ((HSSFTextbox) shape).getString();
        ++counts[3];
      } else if (shape instanceof HSSFSimpleShape) {
        // POI keeps a text only for shapes that have one (their TXO record); asking a shape
        // without one, as Excel writes them too, fails inside POI.
        ((HSSFSimpleShape) shape).getShapeType();
      }
      if (shape instanceof HSSFShapeContainer) {
        readShapes((HSSFShapeContainer) shape, counts);
      }
    }
  }
}
