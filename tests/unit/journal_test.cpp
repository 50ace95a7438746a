// The journal of the books: every committed write leaves its entries in the same commit, none
// for what was taken back; the entries chain; a file from before the journal starts one; a copy
// of the books goes back to an earlier entry and forward again by the journal alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/journal.h"
#include "files/records.h"
#include "files/unit.h"
#include "support/backends.h"

using namespace tillmora;
using tillmora::testing::Backend;
using tillmora::testing::BackendDir;

namespace {

// The files every Journal test has open: SetUp creates and shares both, and TearDown closes them.
// A test that needs another file journalled adds it here, or its writes to that file fail for want
// of an open one.
KeyedFile* const kFiles[] = {&files::CSTMST, &files::TAXMST};

// Gathers a file's journal in the order it is walked. With recno 0 the entries of all records come
// back, with another number those of that record alone. The callback returns true each time so
// that the walk goes on to the last entry. A failing read is reported, and what was gathered so
// far is still returned.
std::vector<files::JournalEntry> entries(KeyedFile& f, int32_t recno = 0) {
  std::vector<files::JournalEntry> out;
  EXPECT_EQ(f.journal(0, recno, [&](const files::JournalEntry& e) {
    out.push_back(e);
    return true;
  }), 0) << ERROR();
  return out;
}

// The chain as a verifier sees it: numbers one more each time, each hash from the one before.
void expect_chained(KeyedFile& f) {
  // Counting starts from kNoHash and entry 1, so this fits a journal that still holds its first
  // entry. Once the early entries are archived, the chain has to be followed from the anchor's
  // hash instead.
  std::string prev = files::kNoHash;
  int64_t seq = 0;
  for (const files::JournalEntry& e : entries(f)) {
    EXPECT_EQ(e.seq, ++seq);
    EXPECT_EQ(e.hash, files::entry_hash(prev, f.layout().name, e)) << "entry " << e.seq;
    prev = e.hash;
  }
}

// Joins the names with single spaces, so a rename alone gives "NAME". The layout is that of
// CSTMST, so entries of other files must not be passed in.
std::string names_changed(const files::JournalEntry& e) {
  std::vector<files::FieldChange> changes;
  EXPECT_TRUE(files::changed_fields(files::CSTMST.layout(), e, changes));
  std::string out;
  for (const auto& c : changes) out += std::string(out.empty() ? "" : " ") + c.field->name;
  return out;
}

// CLEAR keeps fields of the record last in CST out of the new one. The result of add is handed
// back unchecked, so a test can expect DUPLICATE_KEY as well as 0. After a success CST and the
// file's current record are the new customer, which callers rely on for a following put() or
// pointer().
int add_customer(const std::string& cd, const std::string& name) {
  CLEAR(CST);
  CST.CD = cd;
  CST.NAME = name;
  return files::CSTMST.add();
}

class Journal : public ::testing::Test, public ::testing::WithParamInterface<Backend> {
 protected:
  // Filled in SetUp and destroyed with the fixture, which is after TearDown has closed the files.
  std::optional<BackendDir> dir;
  void SetUp() override {
    dir.emplace(GetParam());
    for (KeyedFile* f : kFiles) {
      ASSERT_EQ(f->create(), 0) << ERROR();
      ASSERT_EQ(f->share(), 0) << ERROR();
    }
  }
  void TearDown() override {
    // A test that stopped at a failed ASSERT may have left a file closed, hence the check before
    // closing.
    for (KeyedFile* f : kFiles)
      if (f->is_open()) f->close();
    // The operation's name stays set from one write to the next, so it is emptied here to keep it
    // off the entries of later tests.
    files::set_operation("");
  }
};
INSTANTIATE_TEST_SUITE_P(Backends, Journal, TILLMORA_BOTH_BACKENDS,
                         tillmora::testing::backend_param_name<::testing::TestParamInfo<Backend>>);

TEST_P(Journal, EachWriteLeavesOneChainedEntryWithWhatItChanged) {
  files::set_operation("CUSTOMERS");
  ASSERT_EQ(add_customer("C1", "First"), 0);
  // Kept now because the next add moves the current record on to C2.
  const int32_t c1 = files::CSTMST.pointer();
  ASSERT_EQ(add_customer("C2", "Second"), 0);
  // C2 is still the current record after its add, so this put() changes C2.
  CST.NAME = "Second renamed";
  ASSERT_EQ(files::CSTMST.put(), 0) << ERROR();
  ASSERT_EQ(files::CSTMST.put(), 0);  // nothing changed: nothing to journal
  ASSERT_EQ(files::CSTMST.get(c1), 0);
  ASSERT_EQ(files::CSTMST.erase(), 0);
  // C2 was renamed but kept its code, so its key is still taken.
  ASSERT_EQ(add_customer("C2", "Twice"), DUPLICATE_KEY);  // failed: nothing either

  const auto all = entries(files::CSTMST);
  // Two adds, one change and one delete; the unchanged put() and the refused add are not among
  // them.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(static_cast<char>(all[0].kind), 'A');
  EXPECT_EQ(static_cast<char>(all[2].kind), 'C');
  EXPECT_EQ(static_cast<char>(all[3].kind), 'D');
  EXPECT_EQ(all[3].recno, c1);
  EXPECT_EQ(names_changed(all[2]), "NAME");
  std::vector<files::FieldChange> changes;
  files::changed_fields(files::CSTMST.layout(), all[2], changes);
  EXPECT_EQ(changes[0].before.substr(0, 6), "Second");
  EXPECT_EQ(changes[0].after.substr(0, 14), "Second renamed");
  for (const auto& e : all) {
    EXPECT_EQ(e.operation, "CUSTOMERS");
    EXPECT_EQ(e.files, "CSTMST");
    EXPECT_EQ(e.at.size(), 19u) << e.at;
    EXPECT_EQ(e.hash.size(), 32u);
  }
  // Outside a Unit, each write is a unit of its own.
  EXPECT_NE(all[0].unit, all[1].unit);
  expect_chained(files::CSTMST);
  // Replaying the entries gives the records as they are.
  std::string image;
  // The image starts empty and takes C2's add and then its rename; each entry builds on the one
  // before, so they must be applied in journal order.
  for (const auto& e : entries(files::CSTMST, all[1].recno)) ASSERT_TRUE(files::apply_entry(files::CSTMST.layout(), e, image));
  ASSERT_EQ(files::CSTMST.get(all[1].recno), 0);
  EXPECT_TRUE(files::same_record(files::CSTMST.layout(), image, files::CSTMST.snapshot()));
  // The deleted record's add and delete can still be read by its number.
  EXPECT_EQ(entries(files::CSTMST, c1).size(), 2u);
}

TEST_P(Journal, AUnitGivesEveryFileItWroteEntriesOfOneUnitAndNothingOfWhatItTookBack) {
  {
    files::Unit unit{files::CSTMST, files::TAXMST};
    ASSERT_EQ(add_customer("U1", "In a unit"), 0);
    CLEAR(TAX);
    TAX.CD = "T1";
    ASSERT_EQ(files::TAXMST.add(), 0);
    {
      // A unit within a unit: leaving it undoes U2 but keeps U1 and T1, which wait for the outer
      // commit.
      files::Unit inner{files::CSTMST};
      ASSERT_EQ(add_customer("U2", "Taken back"), 0);
    }  // left without commit: only its own write goes
    ASSERT_EQ(unit.commit(), 0) << ERROR();
  }
  {
    files::Unit unit{files::CSTMST, files::TAXMST};
    ASSERT_EQ(add_customer("U3", "Never committed"), 0);
  }
  const auto cst = entries(files::CSTMST), tax = entries(files::TAXMST);
  ASSERT_EQ(cst.size(), 1u);
  ASSERT_EQ(tax.size(), 1u);
  EXPECT_EQ(cst[0].unit, tax[0].unit);
  EXPECT_EQ(cst[0].at, tax[0].at);
  EXPECT_EQ(cst[0].files, "CSTMST TAXMST");
  EXPECT_EQ(tax[0].files, "CSTMST TAXMST");
  std::string image;
  ASSERT_TRUE(files::apply_entry(files::CSTMST.layout(), cst[0], image));
  // restore puts the image into CST, which is why the name can be read from there without a get().
  files::CSTMST.restore(image);
  EXPECT_EQ(CST.NAME.trimmed(), "In a unit");
}

TEST_P(Journal, AUnitsLaterEntriesInAFileTakeItsPartsFromItsFirst) {
  files::set_operation("IMPORT");
  {
    files::Unit unit{files::CSTMST};
    for (const char* cd : {"B1", "B2", "B3"}) ASSERT_EQ(add_customer(cd, "bulk"), 0);
    ASSERT_EQ(unit.commit(), 0);
  }
  const auto all = entries(files::CSTMST);
  ASSERT_EQ(all.size(), 3u);
  // Read alone through the record number, the third tells the unit's parts as the first does.
  const auto third = entries(files::CSTMST, all[2].recno);
  ASSERT_EQ(third.size(), 1u);
  for (const auto& e : {all[1], all[2], third[0]}) {
    EXPECT_EQ(e.unit, all[0].unit);
    EXPECT_EQ(e.at, all[0].at);
    EXPECT_EQ(e.station, all[0].station);
    EXPECT_EQ(e.operation, "IMPORT");
    EXPECT_EQ(e.files, "CSTMST");
  }
  expect_chained(files::CSTMST);
  // Stored once: the later rows leave them out.
  const bool server = dir->on_server();
  // The server keeps the journals of its files in one table, so the rows are picked by file name;
  // an SQLite file has a table of its own. Of the three rows, the first holds the unit, which
  // leaves 2 with it empty.
  EXPECT_EQ(tillmora::testing::tool_value("CSTMST.DAT", server ? "SELECT count(*) FROM tillmora_journal WHERE file='cstmst' AND unit=''"
                                                              : "SELECT count(*) FROM TILLMORA_JOURNAL WHERE UNIT=''"),
            "2");
}

TEST_P(Journal, AFileFromBeforeTheJournalStartsOneWithEveryRecordItHolds) {
  ASSERT_EQ(add_customer("O1", "Old"), 0);
  ASSERT_EQ(add_customer("O2", "Older"), 0);
  files::CSTMST.close();
  // As an earlier version left it: records, no journal.
  if (dir->on_server())
    dir->sql_tool("", "DELETE FROM tillmora_journal WHERE file='cstmst'; DELETE FROM tillmora_counters WHERE file='cstmst' AND name='#JOURNAL'");
  else
    dir->sql_tool("CSTMST.DAT", "DROP TABLE TILLMORA_JOURNAL");
  // Opening the file is what starts the missing journal: one entry for each of the two records,
  // both in one unit.
  ASSERT_EQ(files::CSTMST.share(), 0) << ERROR();
  auto all = entries(files::CSTMST);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].operation, "JOURNAL STARTED");
  EXPECT_EQ(all[0].unit, all[1].unit);
  // From then on, as any journal; opening again starts nothing more.
  ASSERT_EQ(add_customer("O3", "New"), 0);
  files::CSTMST.close();
  ASSERT_EQ(files::CSTMST.share(), 0);
  // Two entries from the start and one for O3; a second start would have made more.
  EXPECT_EQ(entries(files::CSTMST).size(), 3u);
  expect_chained(files::CSTMST);
}

TEST_P(Journal, TheHeadAndTheEntryOfAMomentAreFound) {
  // Starts at -1 so that the 0 expected below must have been set by the call.
  int64_t seq = -1;
  std::string hash;
  ASSERT_EQ(files::CSTMST.journal_head(seq, hash), 0);
  EXPECT_EQ(seq, 0);
  EXPECT_EQ(hash, files::kNoHash);
  ASSERT_EQ(add_customer("M1", "One"), 0);
  ASSERT_EQ(add_customer("M2", "Two"), 0);
  ASSERT_EQ(files::CSTMST.journal_head(seq, hash), 0);
  EXPECT_EQ(seq, 2);
  EXPECT_EQ(hash, entries(files::CSTMST)[1].hash);
  // A moment before the first entry gives 0, and one after the last gives the last entry's number.
  ASSERT_EQ(files::CSTMST.journal_seq_at("2000-01-01 00:00:00", seq), 0);
  EXPECT_EQ(seq, 0);
  ASSERT_EQ(files::CSTMST.journal_seq_at("9999-12-31 23:59:59", seq), 0);
  EXPECT_EQ(seq, 2);
}

// A copy of the books (SQLite files) taken back to an earlier entry, then brought forward again
// by the later entries of the shop's journal, ends as the shop's books, journal and all.
class JournalCopy : public ::testing::Test {
 protected:
  BackendDir dir{Backend::SQLITE};
  // Built from dir, so it must be declared after it. The directory itself is made by the tests
  // that need it.
  std::string copy = dir.path() + "/copy";
  void SetUp() override {
    ASSERT_EQ(files::CSTMST.create(), 0);
    ASSERT_EQ(files::CSTMST.share(), 0);
  }
  void TearDown() override {
    // Undoes use_data_directory, so that the next test does not open its files in this one's copy.
    files::use_settings();
    if (files::CSTMST.is_open()) files::CSTMST.close();
  }
  // Every record of the open file by number.
  static std::vector<std::pair<int32_t, std::string>> records() {
    std::vector<int32_t> numbers;
    EXPECT_EQ(files::CSTMST.record_numbers(numbers), 0);
    std::vector<std::pair<int32_t, std::string>> out;
    for (int32_t n : numbers) {
      // Each get() replaces CST and the current record, so a test must read its record again
      // before changing it.
      EXPECT_EQ(files::CSTMST.get(n), 0);
      out.emplace_back(n, files::CSTMST.snapshot());
    }
    return out;
  }
};

TEST_F(JournalCopy, GoesBackToAnEntryAndForwardAgain) {
  ASSERT_EQ(add_customer("K1", "Kept"), 0);
  ASSERT_EQ(add_customer("K2", "Changed later"), 0);
  ASSERT_EQ(add_customer("K3", "Deleted later"), 0);
  const int32_t k3 = files::CSTMST.pointer();
  const auto at_three = records();
  // Record numbers run on by one here, so k3 - 1 is K2.
  ASSERT_EQ(files::CSTMST.get(k3 - 1), 0);
  CST.NAME = "Changed";
  ASSERT_EQ(files::CSTMST.put(), 0);
  ASSERT_EQ(files::CSTMST.get(k3), 0);
  ASSERT_EQ(files::CSTMST.erase(), 0);
  ASSERT_EQ(add_customer("K4", "Added later"), 0);
  const auto now = records();
  const auto journal = entries(files::CSTMST);
  // Entries 1 to 3 are the adds of K1 to K3, 4 the change, 5 the delete and 6 the add of K4.
  ASSERT_EQ(journal.size(), 6u);
  files::CSTMST.close();

  std::filesystem::create_directory(copy);
  std::filesystem::copy_file("CSTMST.DAT", copy + "/CSTMST.DAT");
  files::use_data_directory(copy);
  ASSERT_EQ(files::CSTMST.share(), 0) << ERROR();
  // Undoes entries 6, 5 and 4: K4 goes, K3 returns and K2 has its first name again.
  ASSERT_EQ(files::CSTMST.take_back_after(3), 0) << ERROR();
  EXPECT_EQ(records(), at_three);
  EXPECT_EQ(entries(files::CSTMST).size(), 3u);
  CLEAR(CST);
  CST.CD = "K3";
  EXPECT_EQ(files::CSTMST.get(CST_KEY), 0) << "the keys are taken back too";

  // An entry that does not follow the copy's last one is refused, and changes nothing.
  EXPECT_EQ(files::CSTMST.replay(journal[4]), FILE_SYSTEM_ERROR);
  files::JournalEntry forged = journal[3];
  // The number is the right one, but the hash no longer agrees with the altered operation.
  forged.operation = "FORGED";
  EXPECT_EQ(files::CSTMST.replay(forged), FILE_SYSTEM_ERROR);
  EXPECT_EQ(records(), at_three);
  for (std::size_t i = 3; i < journal.size(); ++i) ASSERT_EQ(files::CSTMST.replay(journal[i]), 0) << ERROR();
  EXPECT_EQ(records(), now);
  const auto replayed = entries(files::CSTMST);
  ASSERT_EQ(replayed.size(), journal.size());
  // Each hash takes in the one before, so equal last hashes speak for the whole chain.
  EXPECT_EQ(replayed.back().hash, journal.back().hash);
  CLEAR(CST);
  CST.CD = "K4";
  EXPECT_EQ(files::CSTMST.get(CST_KEY), 0);
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 3);
  // The copy keeps journalling where the replay left it.
  ASSERT_EQ(add_customer("K5", "After"), 0);
  expect_chained(files::CSTMST);
}

TEST_F(JournalCopy, AJournalAlteredSinceIsNotTakenBack) {
  for (const char* cd : {"T1", "T2", "T3"}) ASSERT_EQ(add_customer(cd, "x"), 0);
  const auto before = records();
  files::CSTMST.close();
  dir.sql_tool("CSTMST.DAT", "UPDATE TILLMORA_JOURNAL SET OPERATION = 'FORGED' WHERE SEQ = 3");
  ASSERT_EQ(files::CSTMST.share(), 0);
  // Going back to 1 would undo entries 3 and 2. Entry 3 no longer matches its hash, so the call
  // fails before any record is changed.
  EXPECT_EQ(files::CSTMST.take_back_after(1), FILE_SYSTEM_ERROR);
  EXPECT_EQ(ERROR(), "JOURNAL ENTRY 3 DOES NOT CONTINUE THE JOURNAL OF CSTMST.DAT");
  EXPECT_EQ(records(), before);
  EXPECT_EQ(entries(files::CSTMST).size(), 3u);
  EXPECT_EQ(files::CSTMST.take_back_after(9), FILE_SYSTEM_ERROR) << "no such entry";
}

TEST_F(JournalCopy, NotesGoBackAndForwardWithTheRecords) {
  ASSERT_EQ(add_customer("N1", "x"), 0);
  ASSERT_EQ(files::CSTMST.add_to_note("OPENING", 5), 0);
  // Adding 0 leaves the note at 5, so the journal holds the customer, +5 and -2.
  ASSERT_EQ(files::CSTMST.add_to_note("OPENING", 0), 0);  // nothing changed: nothing to journal
  ASSERT_EQ(files::CSTMST.add_to_note("OPENING", -2), 0);
  const auto journal = entries(files::CSTMST);
  ASSERT_EQ(journal.size(), 3u);
  std::string name;
  int64_t delta = 0;
  ASSERT_TRUE(files::note_of_entry(journal[2], name, delta));
  EXPECT_EQ(name, "OPENING");
  EXPECT_EQ(delta, -2);
  // A note belongs to no record, so its entry carries record number 0.
  EXPECT_EQ(journal[2].recno, 0);
  files::CSTMST.close();
  std::filesystem::create_directory(copy);
  std::filesystem::copy_file("CSTMST.DAT", copy + "/CSTMST.DAT");
  files::use_data_directory(copy);
  ASSERT_EQ(files::CSTMST.share(), 0);
  ASSERT_EQ(files::CSTMST.take_back_after(1), 0) << ERROR();
  EXPECT_EQ(files::CSTMST.note("OPENING"), 0);
  for (std::size_t i = 1; i < journal.size(); ++i) ASSERT_EQ(files::CSTMST.replay(journal[i]), 0) << ERROR();
  // 0 + 5 - 2 = 3: replay adds the deltas up again.
  EXPECT_EQ(files::CSTMST.note("OPENING"), 3);
}

TEST_F(JournalCopy, AnArchivedJournalGoesOnFromItsAnchor) {
  for (const char* cd : {"A1", "A2", "A3"}) ASSERT_EQ(add_customer(cd, "x"), 0);
  const auto before = entries(files::CSTMST);
  // Entries 1 and 2 leave the journal; the anchor keeps the number and hash of entry 2 and the
  // name of the backup.
  ASSERT_EQ(files::CSTMST.archive_journal(2, "TILLMORA-20261225-090000"), 0) << ERROR();
  int64_t seq = 0;
  std::string hash, backup;
  ASSERT_EQ(files::CSTMST.journal_anchor(seq, hash, backup), 0);
  EXPECT_EQ(seq, 2);
  EXPECT_EQ(hash, before[1].hash);
  EXPECT_EQ(backup, "TILLMORA-20261225-090000");
  ASSERT_EQ(files::CSTMST.archive_journal(3, "TILLMORA-20261225-100000"), 0);
  ASSERT_EQ(files::CSTMST.journal_head(seq, hash), 0);
  EXPECT_EQ(seq, 3) << "an emptied journal's head is its anchor";
  ASSERT_EQ(add_customer("A4", "x"), 0);
  const auto kept = entries(files::CSTMST);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].seq, 4);
  // The new entry chains from entry 3, which is no longer in the journal, so its hash must have
  // come from the anchor.
  EXPECT_EQ(kept[0].hash, files::entry_hash(before[2].hash, "CSTMST", kept[0]));
}

}  // namespace
