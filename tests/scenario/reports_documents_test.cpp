// Printed documents, sent straight to a port that a setting points at a file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "files/dates.h"
#include "masters_fixture.h"
#include "reports/documents.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

class Documents : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    std::ofstream("PORTS.CFG") << "LPT1 = printed.txt\n";
    PRINTTOSCREEN = "N";
  }
  static std::string printed() {
    std::ifstream in("printed.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(Documents, TheMailingLabelShowsTheInvoiceAndTheBillToAddress) {
  CLEAR(CST);
  CST.CD = "C1";
  CST.NAME = "Ann Buyer";
  CST.ADD1 = "1 Elm Road";
  CST.ADD2 = "Flat 2";
  CST.CITY = "Springfield";
  CST.STATE = "IL";
  CST.ZIP = "62701";
  ASSERT_EQ(files::CSTMST.add(), 0);
  CLEAR(INV);
  INV.INVNO = 42;
  INV.DATE = day_number(2026, 12, 22);
  INV.CSTCD = "C1";
  BILLTO();
  const std::string want = std::string(28, ' ') + "Packing Slip # :     42\r\n" + std::string(28, ' ') +
                           "Packing Date   : 12/22/26\r\n" + std::string(25, ' ') + "Ship To:\r\n" +
                           std::string(25, ' ') + "Ann Buyer                     \r\n" + std::string(25, ' ') +
                           "1 Elm Road                    \r\n" + std::string(25, ' ') +
                           "Flat 2                        \r\n" + std::string(25, ' ') +
                           "Springfield     IL 62701     \r\n";
  EXPECT_EQ(printed(), want);
}

}  // namespace
