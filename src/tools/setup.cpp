// tillmora-setup DIR: makes DIR a new installation (the directory itself when missing, an empty
// company file for the company setup to fill, the shipped printer definitions and port names,
// and the help file). A file that exists is never overwritten; a setup that fails takes back what
// it made, so that a second run starts from the same place.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/install.h"
#include "files/records.h"
#include "reports/print_copy.h"
#include "tools/options.h"

using namespace tillmora;
namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: tillmora-setup DIR\n"
    "  Makes DIR a new Tillmora installation: the directory itself when it is missing, an empty\n"
    "  company file, the shipped printer definitions and port names, and the help file. Files\n"
    "  that exist are kept as they are. Then start tillmora in DIR; the company setup comes first.\n";

bool fail(const std::string& what) {
  std::fprintf(stderr, "tillmora-setup: %s\n", what.c_str());
  return false;
}

// What this run made (relative to DIR), taken back when the setup fails.
std::vector<std::string> made;

void take_back_what_was_made() {
  std::error_code ec;
  for (const std::string& name : made)
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(name + suffix, ec);
  made.clear();
}

// Creates a data file that is missing; `fill` adds its first records.
template <class Fill>
bool make_file(KeyedFile& f, Fill fill) {
  // In the data directory, or on the shop's PostgreSQL server when tillmora.conf names one.
  if (f.exists()) {
    std::printf("  %s exists, kept as it is\n", f.file_name().c_str());
    return true;
  }
  if (ERRORCODE() != FILE_NOT_FOUND) return fail(f.file_name() + ": " + ERROR());
  made.push_back(f.file_name());
  if (f.create() != 0 || f.share() != 0) return fail(f.file_name() + ": " + ERROR());
  bool ok = fill();
  f.close();
  if (ok) std::printf("  %s created\n", f.file_name().c_str());
  return ok;
}

// The shipped files that the files still missing in `dir` are made from, all found before
// anything is made: without them the installation would be left half made.
bool shipped_files_found(const fs::path& dir) {
  struct Needed {
    const char* made_file;
    const char* shipped;
    const char* what;
  };
  const Needed needed[] = {{"RP3PNTR.DAT", "printers.txt", "printer definitions"},
                           {"RP3PORT.DAT", "ports.txt", "port names"},
                           {"POS.HLP", "POS.HLP", "help file"}};
  bool ok = true;
  std::error_code ec;
  for (const Needed& n : needed)
    if (!fs::exists(dir / n.made_file, ec) && shipped_file(n.shipped).empty())
      ok = fail(std::string("the shipped ") + n.what + " (" + n.shipped + ") cannot be found beside " + exe_dir());
  if (!ok) fail("nothing was made");
  return ok;
}

bool printers() {
  std::string path = shipped_file("printers.txt");
  if (path.empty()) return fail("the shipped printer definitions (printers.txt) are missing");
  for (const PrinterDefinition& d : load_printer_definitions(path)) {
    CLEAR(PRN);
    PRN.ID = d.name;
    const Layout& l = layout_of(PRN);
    for (std::size_t i = 0; i < kControlFields.size(); ++i)
      for (const FieldInfo& fi : l.fields)
        if (std::strcmp(fi.name, kControlFields[i].name) == 0) {
          std::string v = fit(d.strings[i], fi.size);
          std::memcpy(reinterpret_cast<char*>(&PRN) + fi.offset, v.data(), fi.size);
        }
    if (files::RP3PNTR.add() != 0) return fail("RP3PNTR.DAT: " + d.name + ": " + ERROR());
  }
  return true;
}

bool ports() {
  std::string path = shipped_file("ports.txt");
  if (path.empty()) return fail("the shipped port names (ports.txt) are missing");
  for (const std::string& name : load_port_names(path)) {
    CLEAR(POR);
    POR.NAME = name;
    if (files::RP3PORT.add() != 0) return fail("RP3PORT.DAT: " + name + ": " + ERROR());
  }
  return true;
}

bool help_file() {
  if (fs::exists("POS.HLP")) {
    std::printf("  POS.HLP exists, kept as it is\n");
    return true;
  }
  std::string path = shipped_file("POS.HLP");
  if (path.empty()) return fail("the shipped help file (POS.HLP) is missing");
  std::error_code ec;
  made.push_back("POS.HLP");
  fs::copy_file(path, "POS.HLP", ec);
  if (ec) return fail("POS.HLP: " + ec.message());
  std::printf("  POS.HLP copied\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (int rc = answer_options(argc, argv, "tillmora-setup", kUsage); rc >= 0) return rc;
  if (argc != 2) return wrong_command_line(kUsage);
  const fs::path dir = argv[1];
  if (!shipped_files_found(dir)) return 1;
  std::error_code ec;
  const bool new_dir = !fs::exists(dir, ec);
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    std::fprintf(stderr, "tillmora-setup: cannot make the directory %s: %s\n", argv[1], ec.message().c_str());
    return 1;
  }
  const fs::path started_in = fs::current_path();
  fs::current_path(dir);
  std::printf("Setting up a Tillmora installation in %s\n", fs::current_path().c_str());
  bool ok = true;
  try {
    ok = ok && make_file(files::PRMMST, [] { return true; });
    ok = ok && make_file(files::RP3PNTR, printers);
    ok = ok && make_file(files::RP3PORT, ports);
    ok = ok && help_file();
  } catch (const std::exception& e) {
    ok = fail(e.what());
  }
  if (!ok) {
    for (KeyedFile* f : {&files::PRMMST, &files::RP3PNTR, &files::RP3PORT})
      if (f->is_open()) f->close();
    take_back_what_was_made();
    fs::current_path(started_in, ec);  // out of it before it goes
    if (new_dir) fs::remove(dir, ec);  // only when empty
    fail("the installation was not made; what this run had made is taken back");
    return 1;
  }
  std::printf("Done. Start tillmora in %s; the company setup comes first.\n", fs::current_path().c_str());
  return 0;
}
