#pragma once
// TPrintableReport: a report that lays out its own pages on a printer. The print preview of the
// prompts hands it the printer to set up (paper, orientation, margins) and then to paint on.

class QPagedPaintDevice;

namespace app {

class TPrintableReport {
 public:
  virtual ~TPrintableReport() = default;
  // Sets the paper and margins the report is laid out for.
  virtual void SetUpPage(QPagedPaintDevice& device) const = 0;
  // Paints every page onto the device, which SetUpPage has set up.
  virtual void PaintPages(QPagedPaintDevice& device) const = 0;
};

}  // namespace app
