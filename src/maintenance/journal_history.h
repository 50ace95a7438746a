// The history of one record from its file's journal: every change with its time, station and
// operation, and what it changed, in lines an owner reads (values as the program shows them).
// Shared by tillmora-journal and the history key of the update forms. Reads only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/keyed_file.h"

namespace tillmora::journal {

// A field's value as the program shows it: a text without its trailing blanks, a date as
// mm/dd/yy, a number with its decimals; "" for a blank text, a zero date.
std::string shown_value(const FieldInfo& field, const unsigned char* bytes);

// The lines of the history of record `recno` of the open file, oldest change first, each at most
// `width` characters (0: any length), in the program's character set: for each change a line
// "YYYY-MM-DD HH:MM:SS  ADDED|CHANGED|DELETED  OPERATION  STATION", then the fields it concerns,
// indented: for an ADD or DELETE every non-blank field of the record ("NAME: value"), for a
// change each field "NAME: before -> after". 0, or the file's error code (ERROR() tells).
int record_history(KeyedFile& file, int32_t recno, std::size_t width, std::vector<std::string>& lines);

// The record that `key_or_recno` names in the open file: a number is a record number; anything
// else a value of the file's first key (its parts separated by '/' when it has several), looked
// up among the records there now, or else among the records the journal shows with that value
// (one deleted since: the latest). Uses the file's buffer. 0 when there is none (`why` tells).
int32_t find_record(KeyedFile& file, std::string_view key_or_recno, std::string& why);

}  // namespace tillmora::journal
