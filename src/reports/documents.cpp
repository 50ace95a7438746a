#include "reports/documents.h"

#include "reports/documents_parts.h"
#include "reports/report_run.h"

namespace tillmora {

void BILLTO() {
  documents::customer(INV.CSTCD);
  // The label is 9 rows high, the last two empty: a run of labels keeps to the label stock.
  static const Section label{
      .rows = 9,
      .items = {{0, 29, "Packing Slip # :"}, {0, 46, "N6", INV.INVNO},
                {1, 29, "Packing Date   :"}, {1, 46, "D8", INV.DATE},
                {2, 26, "Ship To:"},
                {3, 26, "S30", CST.NAME},
                {4, 26, "S30", CST.ADD1},
                {5, 26, "S30", CST.ADD2},
                {6, 26, "S15", CST.CITY}, {6, 42, "S2", CST.STATE}, {6, 45, "S10", CST.ZIP}},
  };
  run_report(ReportLayout{}, [](Report& r) { r.print(label); });
}

}  // namespace tillmora
