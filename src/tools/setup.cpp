// tillmora-setup DIR: makes DIR a new installation (the directory itself when missing, an empty
// company file for the company setup to fill, the shipped printer definitions and port names,
// and the help file). A file that exists is never overwritten.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/install.h"
#include "files/records.h"
#include "reports/print_copy.h"

using namespace tillmora;
namespace fs = std::filesystem;

namespace {

bool fail(const std::string& what) {
  std::fprintf(stderr, "tillmora-setup: %s\n", what.c_str());
  return false;
}

// Creates a data file that is missing; `fill` adds its first records.
template <class Fill>
bool make_file(KeyedFile& f, Fill fill) {
  if (fs::exists(f.file_name())) {
    std::printf("  %s exists, kept as it is\n", f.file_name().c_str());
    return true;
  }
  if (f.create() != 0 || f.share() != 0) return fail(f.file_name() + ": " + ERROR());
  bool ok = fill();
  f.close();
  std::printf("  %s created\n", f.file_name().c_str());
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
  fs::copy_file(path, "POS.HLP", ec);
  if (ec) return fail("POS.HLP: " + ec.message());
  std::printf("  POS.HLP copied\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tillmora-setup DIR   (makes DIR a new Tillmora installation)\n");
    return 2;
  }
  std::error_code ec;
  fs::create_directories(argv[1], ec);
  if (ec || !fs::is_directory(argv[1])) {
    std::fprintf(stderr, "tillmora-setup: cannot make the directory %s: %s\n", argv[1], ec.message().c_str());
    return 1;
  }
  fs::current_path(argv[1]);
  std::printf("Setting up a Tillmora installation in %s\n", fs::current_path().c_str());
  bool ok = true;
  try {
    ok = make_file(files::PRMMST, [] { return true; }) && ok;
    ok = make_file(files::RP3PNTR, printers) && ok;
    ok = make_file(files::RP3PORT, ports) && ok;
    ok = help_file() && ok;
  } catch (const std::exception& e) {
    ok = fail(e.what());
  }
  if (ok) std::printf("Done. Start tillmora in %s; the company setup comes first.\n", fs::current_path().c_str());
  return ok ? 0 : 1;
}
