#pragma once
// TPaintFrame views a FRAME node with its line, area and gel-fill formats; TGelFrame views a
// GELFRAME node, whose data is an OfficeArt OPT record rebuilt from the view's property table
// just before the node is written.

#include <memory>

#include "workbook/charts/record_object.h"
#include "workbook/drawing/mso_picture.h"
#include "workbook/drawing/opt.h"

namespace workbook {

class TGelFrame : public TRecordObject {
 public:
  TGelFrame();

  // Binds a GELFRAME node as loading finds it: the properties of its OPT records are read into
  // the table; an update node is then emptied and rebuilt from the table at every write.
  void Attach(TChartRecord* node) override;

  TOPT& Properties() { return *properties_; }
  // Clears the table and fills it with the default gel fill; the node rebuilds from it.
  void SetDefaultFill();
  // The picture kind of the fill picture (property 0x0186); msoblipERROR without one.
  TMSOBlipType PictureType() const;

 private:
  void HookRebuild();

  // Shared with the node's update event, which may outlive the view.
  std::shared_ptr<TOPT> properties_;
};

class TPaintFrame : public TRecordObject {
 public:
  void Attach(TChartRecord* node) override;

  TLineFormat& LineFormat() { return line_; }
  TAreaFormat& AreaFormat() { return area_; }
  TGelFrame& GelFrame() { return gel_; }

  bool HasGelFrame() const { return gel_.HasData(); }
  // True adds a GELFRAME with the default fill (the chart then gets a drawing of its own);
  // False deletes it.
  void SetHasGelFrame(bool on);

 private:
  TLineFormat line_;
  TAreaFormat area_;
  TGelFrame gel_;
};

}  // namespace workbook
