// Verify finds a damaged or incomplete backup and names it with its file: a file cut short, a
// byte changed, a file or the manifest missing, a manifest cut short, a page SQLite finds broken
// although the manifest was made to agree, an archive cut short, books that disagree. A whole
// backup verifies, as folder and as archive, from the program's function and its command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "backup/backups.h"
#include "backup/file_copy.h"
#include "scenario/backup_fixture.h"
#include "support/programs.h"
#include "support/shop_seed.h"
#include "support/temp_dir.h"

namespace tillmora::testing {
namespace {

namespace fs = std::filesystem;


// Changes one byte in place and keeps the file's length, so only a check of the content can notice
// it. XOR with a non-zero constant always gives another value (0x0D becomes 0x57), whatever the
// byte was. `at` must lie inside the file: past its end the read fails and nothing is written.
void flip_byte(const std::string& path, std::uintmax_t at) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(static_cast<std::streamoff>(at));
  char c = 0;
  f.get(c);
  // Reading moved the stream's single position on by one, and a file stream needs a seek between a
  // read and a write.
  f.seekp(static_cast<std::streamoff>(at));
  f.put(static_cast<char>(c ^ 0x5A));
}

// The manifest's line of `name` made to agree with the file as it is now.
void resum(const std::string& folder, const std::string& name) {
  backup::Manifest m;
  std::string why;
  // ASSERT leaves only this helper, which has to return void for it; the calling test runs on with
  // the failure recorded.
  ASSERT_TRUE(backup::parse_manifest(read_file(folder + "/MANIFEST"), m, why)) << why;
  // By reference, so that the new checksum lands in `m`. A name the manifest does not list changes
  // nothing.
  for (backup::ManifestFile& f : m.files)
    if (f.name == name) f.sha256 = backup::sha256_of(folder + "/" + name, why);
  // The temporary stream closes at the end of this statement, so the manifest is on disk before
  // the caller verifies.
  std::ofstream(folder + "/MANIFEST", std::ios::binary | std::ios::trunc) << backup::manifest_text(m);
}

// The manifest's journal head of `name` changed by `change`.
void change_head(const std::string& folder, const std::string& name, const std::function<void(backup::ManifestJournal&)>& change) {
  backup::Manifest m;
  std::string why;
  ASSERT_TRUE(backup::parse_manifest(read_file(folder + "/MANIFEST"), m, why)) << why;
  bool found = false;
  for (backup::ManifestJournal& j : m.journals)
    if (j.name == name) {
      change(j);
      found = true;
    }
  // A misspelt name stops here instead of writing the manifest back unchanged.
  ASSERT_TRUE(found) << name << " has a journal head in the manifest";
  std::ofstream(folder + "/MANIFEST", std::ios::binary | std::ios::trunc) << backup::manifest_text(m);
}

class backupVerify : public BackupShopTest {
 protected:
  void seed() override {
    // One journal entry for each customer: the damage case that expects "ENDS AT ENTRY 200"
    // depends on this count. The rows also make CSTMST.DAT longer than the 8192 bytes it is cut to
    // in another case.
    for (int i = 0; i < 200; ++i) add_customer(("C" + std::to_string(i)).c_str(), "A customer with a long name");
    add_stocked_item("IT1", 5, 5);
    std::ofstream("tillmora.conf") << "esc_delay = 50\n";  // the shop's own settings
  }
  // Returns the path the backup really got, which callers must use instead of `target`: for a
  // folder backup, `target` is only the place it goes into. EXPECT is used because ASSERT cannot
  // stand in a function that returns a value.
  std::string back_up(const std::string& target) {
    const backup::BackupResult r = backup::back_up(dir.path(), target);
    EXPECT_TRUE(r.ok) << r.why;
    return r.path;
  }
};

TEST_F(backupVerify, AWholeBackupVerifiesAsFolderAndArchive) {
  // All three backups land under `place`, which is why the listing below counts 3.
  for (const std::string& target : {place, place + "/shop.tar.zst", place + "/shop.tar.gz"}) {
    const std::string b = back_up(target);
    const backup::VerifyResult r = backup::verify_backup(b);
    EXPECT_TRUE(r.whole()) << b << ": " << (r.findings.empty() ? "" : r.findings.front());
    EXPECT_EQ(r.manifest.shop, "Corner Shop");
    EXPECT_EQ(r.manifest.files.size(), 32u) << "30 data files, the settings and the help file";
  }
  EXPECT_EQ(wait_for(start_program("ZEZUZUZI", {"--verify", place + "/shop.tar.zst"}, "said")), 0) << read_file("said");
  EXPECT_NE(read_file("said").find("THE BACKUP IS WHOLE: 32 files of Corner Shop"), std::string::npos) << read_file("said");
  EXPECT_EQ(wait_for(start_program("ZEZUZUZI", {"--list", place}, "said")), 0);
  const std::string listed = read_file("said");
  EXPECT_NE(listed.find("3 BACKUPS"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Corner Shop"), std::string::npos) << listed;
}

// One way to spoil a backup and the text that must then be reported. `damage` gets the path of the
// archive itself when `archive` is set, otherwise that of the backup's folder.
struct Damage {
  const char* what;
  bool archive;
  std::function<void(const std::string& folder)> damage;
  const char* found;  // in a finding
};

// Each case runs in its own fixture with a newly taken backup, so no damage carries over to the
// next.
class backupDamaged : public backupVerify, public ::testing::WithParamInterface<Damage> {};

TEST_P(backupDamaged, IsNamedWithItsFile) {
  const Damage& d = GetParam();
  const std::string b = back_up(d.archive ? place + "/shop.tar.zst" : place);
  d.damage(b);
  const backup::VerifyResult r = backup::verify_backup(b);
  ASSERT_FALSE(r.whole()) << d.what;
  // The findings are joined because one damage may cause several, and the expected text may stand
  // in any of them.
  std::string all;
  for (const std::string& f : r.findings) all += f + "\n";
  EXPECT_NE(all.find(d.found), std::string::npos) << d.what << ":\n" << all;
  // From the shell: exit 1, the finding printed.
  EXPECT_EQ(wait_for(start_program("ZEZUZUZI", {"--verify", b}, "said")), 1);
  EXPECT_NE(read_file("said").find(d.found), std::string::npos) << read_file("said");
  EXPECT_NE(read_file("said").find("THE BACKUP IS DAMAGED OR INCOMPLETE"), std::string::npos);
}

// The expected texts stop before parts that vary, such as the full size after "8192 OF ".
INSTANTIATE_TEST_SUITE_P(
    Cases, backupDamaged,
    ::testing::Values(
        Damage{"a file cut short", false, [](const std::string& b) { fs::resize_file(b + "/CSTMST.DAT", 8192); },
               "CSTMST.DAT IS TRUNCATED (8192 OF "},
        Damage{"a byte changed", false,
               [](const std::string& b) { flip_byte(b + "/CSTMST.DAT", fs::file_size(b + "/CSTMST.DAT") / 2); },
               "CSTMST.DAT IS DAMAGED (ITS CHECKSUM DIFFERS"},
        Damage{"a file missing", false, [](const std::string& b) { fs::remove(b + "/ITMMST.DAT"); },
               "ITMMST.DAT IS MISSING"},
        Damage{"the manifest missing", false, [](const std::string& b) { fs::remove(b + "/MANIFEST"); },
               "MANIFEST IS MISSING"},
        Damage{"the manifest cut short", false,
               [](const std::string& b) {
                 const std::string text = read_file(b + "/MANIFEST");
                 // Cuts just after the first line end at or past the middle: with 100 bytes and a
                 // line end at offset 57, 58 bytes stay. No line is left half, so only the missing
                 // lines give the cut away.
                 fs::resize_file(b + "/MANIFEST", text.find('\n', text.size() / 2) + 1);  // whole lines
               },
               "THE MANIFEST IS INCOMPLETE"},
        Damage{"a broken page under a manifest made to agree", false,
               [](const std::string& b) {
                 flip_byte(b + "/CSTMST.DAT", 4096);  // the type of page 2
                 // Must follow the flip, so that the checksum matches the broken file and the
                 // finding comes from SQLite's check instead of the checksum.
                 resum(b, "CSTMST.DAT");
               },
               "CSTMST.DAT IS DAMAGED: "},
        Damage{"a journal that ends before the manifest's head", false,
               [](const std::string& b) { change_head(b, "CSTMST.DAT", [](backup::ManifestJournal& j) { ++j.seq; }); },
               "CSTMST.DAT: ITS JOURNAL ENDS AT ENTRY 200, THE MANIFEST SAYS 201"},
        Damage{"a journal whose last entry is not the manifest's", false,
               [](const std::string& b) {
                 // Swaps the first digit for one that surely differs ("a3" becomes "03", "03"
                 // becomes "13"); the entry number stays, so only the hash disagrees.
                 change_head(b, "ITMMST.DAT", [](backup::ManifestJournal& j) { j.hash.replace(0, 1, j.hash[0] == '0' ? "1" : "0"); });
               },
               "ITMMST.DAT: THE LAST ENTRY OF ITS JOURNAL IS NOT THE ONE THE MANIFEST NAMES"},
        Damage{"an archive cut short", true,
               [](const std::string& b) { fs::resize_file(b, fs::file_size(b) / 2); },
               "shop.tar.zst IS DAMAGED OR INCOMPLETE: "},
        // Found by the archive's own checks or by a member's checksum, whichever the byte hits.
        Damage{"an archive with a byte changed", true,
               [](const std::string& b) { flip_byte(b, fs::file_size(b) / 2); }, "DAMAGED"}));

// The backup itself succeeds and its files are sound; the disagreement shows only when verify
// checks the books inside.
TEST_F(backupVerify, BooksThatDisagreeAreFound) {
  open_all();
  add_stocked_item("IT2", 7, 0);  // stock that no document and no opening stock gives
  close_all();
  const backup::VerifyResult r = backup::verify_backup(back_up(place));
  // Exactly one finding: the seeded IT1, with equal quantities, must not be reported.
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].rfind("BOOKS: ITEM IT2", 0), 0u) << r.findings[0];
}

// The damage is in INVOICE.DAT alone, yet the whole restore must be refused, the undamaged files
// included.
TEST_F(backupVerify, RestoreRefusesADamagedBackupAndLeavesTheBooks) {
  const std::string b = back_up(place);
  fs::resize_file(b + "/INVOICE.DAT", 0);
  std::string why;
  const std::string before = backup::sha256_of("CSTMST.DAT", why);
  const backup::RestoreResult r = backup::restore_backup(b, dir.path());
  EXPECT_FALSE(r.ok);
  ASSERT_FALSE(r.findings.empty());
  EXPECT_NE(r.findings[0].find("INVOICE.DAT IS TRUNCATED"), std::string::npos) << r.findings[0];
  EXPECT_EQ(backup::sha256_of("CSTMST.DAT", why), before);
  // A restore that goes ahead moves the old files into a REPLACED- folder; finding none shows the
  // refusal came before anything was set aside.
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(e.path().filename().string().starts_with("REPLACED-")) << e.path();
}

}  // namespace
}  // namespace tillmora::testing
