// The check of the books: reads the data files of the current directory and finds every place
// where they disagree with each other (stock against the documents, amounts paid against the
// receipts and payments, serial records against the units in stock, document numbers against
// their counters, lines without their document). Reads only; changes nothing.
//
// What agreeing means:
// - Stock: an item's ITM:QTYBAL equals its opening stock plus what the document lines that exist
//   move: an invoice line -whole(qty), a purchase line and a sales return line +whole(qty) (the
//   lines a return copies from its invoice too), an RMA item -qty while it is away (no return
//   date, or dated with the note kNotBackNote + record number) and nothing once back. Whole(qty) is the quantity cut toward zero. Lines and items
//   match by item code as keys compare (case ignored, trailing blanks ignored); a line whose item
//   is not on file moved nothing.
// - Opening stock: what the operator set as the quantity on hand in the item form, kept beside
//   the items as the note kOpeningStockNote + record number (the sum of every change of
//   ITM:QTYBAL made in the form, written in one unit of work with the item; deleting the item
//   drops it). An item written by other means starts at 0.
// - INV:AMTPAID is the sum of REC:AMTRECD of the receipts of the invoice (REC:INVNO), INV:AMTRET
//   the SRE:SREAMT of its return (SRE:INVNO), PUR:AMTPAID the sum of PAY:AMTPAID of its payments
//   (PAY:PURNO); money compares in cents. A receipt of an invoice that is not on file lost its
//   credit (deleting an invoice deletes its receipts); one that names no invoice (0) is left out.
// - A serialised item (ITM:SERIAL "Y" or "y") with a quantity on hand of 0 or more has as many
//   serial records as units; no item has one serial number twice; no serial record names an item
//   that is not on file.
// - Each counter of the company record is at or above the highest number of its documents (the
//   RMA counter against RMA:RMASEQNO), and numbers that name one document are used once.
// - Every invoice, purchase, sales return, quotation, sales order, purchase order and work order
//   line has its header (RMA items stay when their RMA is deleted, by design).
// - A completed sales order is named by an invoice (INV:SLONO), a completed purchase order by a
//   purchase (PUR:PONO); an order the operator closed by hand shows here too.
// - Each data file's journal holds and gives the file's records as they are (journal_verify.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tillmora::books {

// The note of ITMMST.DAT that keeps an item's opening stock: this name followed by the item's
// record number. Whatever stores an item's quantity on hand without a document (the item form, a
// test seeding a shop) adds the same amount to the note, in the same unit of work:
//     files::ITMMST.add_to_note(books::opening_stock_note(files::ITMMST.pointer()), qty);
inline constexpr const char* kOpeningStockNote = "QTYBASE:";
inline std::string opening_stock_note(int32_t record) { return kOpeningStockNote + std::to_string(record); }

// The note of RMAITM.DAT that marks an RMA item whose return date was filled in while the operator
// answered that it was not received back: it stays away from stock (1), though dated. This name
// followed by the item's record number; written in the unit of work that writes the item.
inline constexpr const char* kNotBackNote = "NOTBACK:";
inline std::string not_back_note(int32_t record) { return kNotBackNote + std::to_string(record); }

// One finding per inconsistency, in plain words ("ITEM 0102ABC: QUANTITY ON HAND 7, THE
// DOCUMENTS GIVE 5 ..."), in the program's character set; empty when the books agree. Reads the
// shop of the current directory, SQLite files or PostgreSQL schema, on connections of its own,
// all in one snapshot taken before anything is read (books_snapshot.h), so the files the program
// has open are left as they are; it waits while another station commits. A file that cannot be
// read is a finding too, and so is a database that cannot be reached. Not to be called inside a
// unit of work.
std::vector<std::string> check();

}  // namespace tillmora::books
