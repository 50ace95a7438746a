// Items and serial records written straight into ITMMST.DAT and SRLMST.DAT (open files), for
// the tests of the item screens and of the stock rules.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/records.h"

namespace tillmora::testing {

// An item named "Name of CODE"; a blank serial flag means not serialised.
inline void add_item(const std::string& code, int qty = 0, const char* serial = " ", double avg_cost = 0) {
  CLEAR(ITM);
  ITM.CDGRP = code;
  ITM.DESC1 = "Name of " + code;
  ITM.QTYBAL = qty;
  ITM.SERIAL = serial;
  ITM.AVGCOST = avg_cost;
  ASSERT_EQ(files::ITMMST.add(), 0);
}

inline void add_unit(const std::string& item, const std::string& serial) {
  CLEAR(SRL);
  SRL.ITMCDGRP = item;
  SRL.SERIALNO = serial;
  ASSERT_EQ(files::SRLMST.add(), 0);
}

// The serial records on file as "item/serial", in serial-number order.
inline std::vector<std::string> units_on_file() {
  std::vector<std::string> out;
  files::SRLMST.set(SRL_KEY1);
  while (files::SRLMST.next() == 0) out.push_back(SRL.ITMCDGRP.trimmed() + "/" + SRL.SERIALNO.trimmed());
  return out;
}

}  // namespace tillmora::testing
