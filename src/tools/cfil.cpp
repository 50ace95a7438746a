// CFIL OWNER NAME [/V]: repairs the damaged data file NAME.DAT in the current directory. Every
// readable record goes into a fresh file; the damaged original is kept beside it. OWNER must be
// the owner word of the installation's settings (file_owner in tillmora.conf).
#include <cstdio>
#include <cstring>
#include <string>

#include "files/records.h"
#include "files/salvage.h"
#include "files/settings.h"
#include "files/text.h"
#include "tools/options.h"

using namespace tillmora;

static const char* const kUsage =
    "usage: CFIL OWNER NAME [/V]\n"
    "  Repairs the damaged data file NAME.DAT in the current directory: every readable record goes\n"
    "  into a fresh file and the damaged original is kept beside it. OWNER is the owner word of\n"
    "  the installation (file_owner in tillmora.conf). /V says what was done.\n";

int main(int argc, char** argv) {
  if (int rc = answer_options(argc, argv, "CFIL", kUsage); rc >= 0) return rc;
  if (argc < 3 || argc > 4 || (argc == 4 && strcasecmp(argv[3], "/V") != 0)) return wrong_command_line(kUsage);
  const bool verbose = argc == 4;
  const std::string owner = setting("file_owner");
  if (owner.empty()) {
    std::fprintf(stderr, "CFIL: no owner word is set (file_owner in tillmora.conf); nothing was done.\n");
    return 2;
  }
  if (owner != argv[1]) {
    std::fprintf(stderr, "CFIL: the owner word is wrong; nothing was done.\n");
    return 2;
  }
  std::string name = cp437_upper(argv[2]);
  if (name.size() > 4 && name.ends_with(".DAT")) name.resize(name.size() - 4);
  KeyedFile* file = files::by_name(name);
  if (!file) {
    std::fprintf(stderr, "CFIL: %s is not one of the program's data files.\n", argv[2]);
    return 2;
  }
  SalvageReport r = salvage(*file);
  if (!r.status.ok()) {
    std::fprintf(stderr, "CFIL: %s.DAT could not be repaired: %s\n", name.c_str(), r.status.text.c_str());
    return 1;
  }
  if (verbose)
    std::printf("CFIL: %s.DAT rebuilt with %d record%s%s; the damaged file is kept as %s\n", name.c_str(),
                r.records, r.records == 1 ? "" : "s", r.from_pages ? " (some read from its raw pages)" : "",
                r.kept_as.c_str());
  return 0;
}
