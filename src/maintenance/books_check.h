// The check of the books: reads the data files of the current directory and finds every place
// where they disagree with each other (stock against the documents, amounts paid against the
// receipts and payments, serial records against the units in stock, document numbers against
// their counters, lines without their document). Reads only; changes nothing.
#pragma once
#include <string>
#include <vector>

namespace tillmora::books {

// One finding per inconsistency, in plain words ("ITEM 01-02-ABC: QUANTITY ON HAND 7, THE
// DOCUMENTS GIVE 5"); empty when the books agree. Opens the files it needs that are not open and
// closes them again. A file that cannot be read is a finding too.
std::vector<std::string> check();

}  // namespace tillmora::books
