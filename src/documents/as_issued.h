// Documents printed again as they were issued: the books as they stood at the document's last
// change, rebuilt from the journal in a scratch copy of the files the print reads, and the
// program's own print code reading that copy. Writes nothing to the shop's data files.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "files/keyed_file.h"

namespace tillmora::documents {

// What a reprint needs to know of one kind of document.
struct IssuedDocument {
  KeyedFile& header;        // its buffer holds the document to print
  int header_key;           // index of a unique key of the header whose value the buffer holds
  KeyedFile* lines;         // nullptr: the document has no lines
  int lines_key;            // index of the lines' key that begins with the document's number
  const char* number;       // the number field, of the same name in the header and the lines
  std::vector<KeyedFile*> reads;  // every data file the print reads, header and lines included
};
const IssuedDocument& invoice_document();
const IssuedDocument& receipt_document();
const IssuedDocument& purchase_order_document();

// The print `print` of the document in the header buffer, offering "as issued" beside "as it is
// now" in the routing menu when the document is on file and its journal tells its last change (a
// document printed again, to the screen's routing); otherwise just `print`.
std::function<void()> offering_as_issued(const IssuedDocument& document, std::function<void()> print);

// The moment of a document's last change: the time of its last journal entry (of the header
// record or of one of its lines) and the units of work that wrote at that time.
struct IssuedMoment {
  std::string at;                  // "YYYY-MM-DD HH:MM:SS"
  std::vector<std::string> units;
  int32_t header_record = 0;
};
// False when the document is not on file, was last changed before the journal began, or one of
// the files it reads is on a server and its journal there does not begin at its first entry.
bool issued_moment(const IssuedDocument& document, IssuedMoment& moment);

// For the lifetime of this object the files `reads` are the books as they stood at `moment`, in
// a scratch directory and shared from there: each SQLite file copied and taken back to that
// moment, each file of a server made there anew from its journal up to that moment; the header
// buffer holds the document as it stood then. Afterwards the shop's files are shared
// again with the record buffers and current records they had, and the scratch directory goes.
// When ok() is false nothing was switched (why() says what failed).
class IssuedBooks {
 public:
  IssuedBooks(const IssuedDocument& document, const IssuedMoment& moment);
  ~IssuedBooks();
  IssuedBooks(const IssuedBooks&) = delete;
  IssuedBooks& operator=(const IssuedBooks&) = delete;
  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }

 private:
  struct Kept {
    KeyedFile* file;
    std::string buffer;
    int32_t current;
    std::string directory;  // where the shop's file was open ("": the server the settings name)
  };
  // Copies of the files `reads` in the scratch directory, each backend its own way: "" or why not.
  std::string copy_data_files(const IssuedDocument& d, const IssuedMoment& moment);
  std::string rebuild_server_files(const IssuedDocument& d, const IssuedMoment& moment);
  void keep_and_close(const IssuedDocument& d, const std::vector<std::string>& directories);
  void switch_back();
  std::string scratch_;
  std::vector<Kept> kept_;
  std::string why_;
};

}  // namespace tillmora::documents
