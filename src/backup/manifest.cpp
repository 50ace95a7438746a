/*
 * Writes a Manifest as text, one labelled line for each item, and reads such text back.
 * parse_manifest empties its target, sorts the lines by label and gives up at the first damaged
 * one, so `m` may be partly filled and counts only when the answer is true. The heading must come
 * first, and the closing line decides whether the text is whole.
 */
#include "backup/manifest.h"

#include <sstream>

namespace tillmora::backup {
namespace {

constexpr const char* kHeading = "TILLMORA BACKUP 1";
constexpr const char* kEnd = "END OF MANIFEST";

bool take(const std::string& line, const std::string& label, std::string& value) {
  if (line.rfind(label, 0) != 0) return false;
  value = line.substr(label.size());
  return true;
}

}  // namespace

int64_t Manifest::bytes() const {
  int64_t total = 0;
  for (const ManifestFile& f : files) total += f.size;
  return total;
}

// The pointer leads into `journals`: it holds only as long as that vector is left unchanged.
const ManifestJournal* Manifest::journal_of(const std::string& name) const {
  for (const ManifestJournal& j : journals)
    if (j.name == name) return &j;
  return nullptr;
}

// Spaces and line ends are refused because the manifest separates its fields and lines with them.
bool plain_file_name(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
         name.find('\n') == std::string::npos && name.find(' ') == std::string::npos;
}

std::string manifest_text(const Manifest& m) {
  std::ostringstream o;
  o << kHeading << "\n"
    << "shop: " << m.shop << "\n"
    << "taken: " << m.taken << "\n"
    << "program: " << m.program << "\n";
  for (const ManifestFile& f : m.files) o << "file: " << f.name << " " << f.size << " " << f.sha256 << "\n";
  for (const ManifestJournal& j : m.journals) o << "JOURNAL " << j.name << " " << j.seq << " " << j.hash << "\n";
  // The last line: a manifest cut short is told from a whole one.
  o << kEnd << " " << m.files.size() << "\n";
  return o.str();
}

bool parse_manifest(const std::string& text, Manifest& m, std::string& why) {
  m = {};
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeading) {
    why = "THE MANIFEST IS NOT ONE OF A TILLMORA BACKUP";
    return false;
  }
  bool ended = false;
  // A line with no known label is passed over without an error.
  while (std::getline(in, line)) {
    std::string value;
    if (take(line, "shop: ", value)) {
      m.shop = value;
    } else if (take(line, "taken: ", value)) {
      m.taken = value;
    } else if (take(line, "program: ", value)) {
      m.program = value;
    } else if (take(line, "file: ", value)) {
      std::istringstream f(value);
      ManifestFile mf;
      if (!(f >> mf.name >> mf.size >> mf.sha256) || !plain_file_name(mf.name) || mf.sha256.size() != 64) {
        why = "THE MANIFEST IS DAMAGED: " + line;
        return false;
      }
      m.files.push_back(mf);
    } else if (take(line, "JOURNAL ", value)) {
      std::istringstream f(value);
      ManifestJournal j;
      if (!(f >> j.name >> j.seq >> j.hash) || !plain_file_name(j.name) || j.seq < 0 || j.hash.size() != 64 ||
          j.hash.find_first_not_of("0123456789abcdef") != std::string::npos) {
        why = "THE MANIFEST IS DAMAGED: " + line;
        return false;
      }
      m.journals.push_back(j);
    } else if (take(line, std::string(kEnd) + " ", value)) {
      // The count must match the file lines read so far: after two of them, "END OF MANIFEST 3"
      // leaves `ended` false. JOURNAL lines are not counted, and nothing after this line is read.
      ended = value == std::to_string(m.files.size());
      break;
    }
  }
  if (!ended || m.taken.empty()) {
    why = "THE MANIFEST IS INCOMPLETE";
    return false;
  }
  return true;
}

}  // namespace tillmora::backup
