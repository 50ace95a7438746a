// A shop whose books are on a database server: the version as issued is rebuilt from the
// journals kept there, so a journal altered there with SQL refuses it instead of printing
// what the altered journal says.
#include <gtest/gtest.h>

#include <string>

#include "reprint_fixture.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

class ServerAsIssued : public AsIssued {
 protected:
  Backend backend() const override { return Backend::POSTGRESQL; }
  // SQL on the shop's schema, run as another program would.
  void server_sql(const std::string& sql) const {
    test_postgres_exec("SET search_path TO " + server->schema() + "; " + sql);
  }
  static void find_invoice() {
    INV.INVNO = 1;
    ASSERT_EQ(files::INVOICE.get(INV_NOKEY), 0) << ERROR();
  }
};

TEST_F(ServerAsIssued, AJournalAlteredOnTheServerIsRefusedWithAMessage) {
  // The customer's address of the issue, as the journal holds it, made another of one length.
  server_sql(
      "UPDATE tillmora_journal SET data = overlay(data PLACING '2'::bytea FROM position('1 Old Street'::bytea IN data) "
      "FOR 1) WHERE file = 'cstmst' AND position('1 Old Street'::bytea IN data) > 0");
  ASSERT_NO_FATAL_FAILURE(find_invoice());
  std::string printed;
  run([] { run_print_hook(PrintHook::INVOICE); },
      {[&] { printed += report_file(); },
       F7,
       [&] {
         printed += report_file();
         EXPECT_TRUE(on_screen("CANNOT PRINT AS ISSUED: CSTMST.DAT JOURNAL IS BROKEN"));
       },
       ENTER});
  EXPECT_EQ(printed.find("2 Old Street"), std::string::npos) << printed;
  // The procedure goes on with the shop's files on the server.
  for (KeyedFile* f : files::all()) EXPECT_EQ(path_of(*f), "(server)") << f->file_name();
  CST.CD = "C1";
  ASSERT_EQ(files::CSTMST.get(CST_KEY), 0) << ERROR();
  EXPECT_EQ(CST.ADD1.trimmed(), "77 New Avenue");
  EXPECT_TRUE(scratch_left().empty());
}

// The copy is made from a file's journal from its first entry: a file whose journal on the
// server does not begin there has books that cannot be rebuilt, and the document one version.
TEST_F(ServerAsIssued, AJournalThatDoesNotBeginAtItsFirstEntryOffersNoVersionAsIssued) {
  server_sql("DELETE FROM tillmora_journal WHERE file = 'taxmst' AND seq = 1");
  ASSERT_NO_FATAL_FAILURE(find_invoice());
  run([] { run_print_hook(PrintHook::INVOICE); },
      {[] {
         EXPECT_TRUE(on_screen("Send report to:"));
         EXPECT_FALSE(on_screen("As it is now"));
         EXPECT_FALSE(on_screen("F7"));
       },
       ESC});
}

}  // namespace
