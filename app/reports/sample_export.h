#pragma once
// The workbook extract of the samples: one sheet per engine designation, a bold label column and
// one text column per sample (in ascending DateSampled), with a block of rows per reading and
// cylinder unit. Each run builds a workbook of its own; the file is written only when the
// person chose a name, and the writer replaces an earlier file only once the new one is whole.
//
// Sheet names: the characters that a sheet name may not hold (: \ / ? * [ ]) become "_" in the
// name; row 0 keeps the designation as it is. A designation with more samples than a sheet has
// columns (255) goes on in further sheets "<name> (2)", "(3)", ..., each with the label column.

#include <memory>
#include <string>

namespace workbook {
class TSheetwright2;
}

namespace app {

class TReportQuery;

// The workbook of one extract run, held until it is written or dropped.
class TSampleWorkbook {
 public:
  explicit TSampleWorkbook(std::unique_ptr<workbook::TSheetwright2> book);
  ~TSampleWorkbook();
  TSampleWorkbook(const TSampleWorkbook&) = delete;
  TSampleWorkbook& operator=(const TSampleWorkbook&) = delete;

  workbook::TSheetwright2& Book() const { return *book_; }
  // Removes the first sheet "Sheet1" and writes the workbook to path; an earlier file there is
  // replaced only once the new one is whole.
  void Write(const std::string& path);

 private:
  std::unique_ptr<workbook::TSheetwright2> book_;
};

// Every sample of the vessel database (the history page's "Export to Excel"): samples runs the
// sample query, units one query of the measured rows of all samples, read before the samples are
// walked; each sample's units 1 to N take the first row of their SampleID and unit number, as a
// query per sample and unit would have given them. Raises rtl's EConvertError
// for a NoOfCylinders, output or feed rate that does not convert, and the workbook's error for a
// sheet name that another sheet has in any letter case ("Sheet1" included, which stays until the
// file is written).
std::unique_ptr<TSampleWorkbook> BuildSampleWorkbook(TReportQuery& samples, TReportQuery& units);

// The search dialog's shorter extract of the samples whose SampleIDs are listed (comma separated):
// its own labels, the texts as stored, no feed-rate block and no remarks. Nothing (a null
// workbook) for an empty list.
std::unique_ptr<TSampleWorkbook> BuildSelectedSampleWorkbook(TReportQuery& samples, TReportQuery& units,
                                                             const std::string& sample_id_list);

}  // namespace app
