#include "files/pg_file.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <thread>

#include "files/settings.h"
#include "files/unit.h"

namespace tillmora::pg {

namespace {

constexpr int kPollMillis = 20;

// The shop chosen by a tool, or none (then tillmora.conf of the data directory decides).
std::optional<Shop> g_chosen;
bool g_from_settings = true;

// This station's holds: which open file holds each (table, record number). The server's advisory
// locks do not exclude one another within one session, so two open files of one table in one
// station are kept apart here, as the SQLite files' locks keep them. A hold of an earlier
// connection (lost, or the parent's before a fork) is gone.
struct HeldBy {
  const File* file;
  uint64_t generation;
};
auto& g_holds = *new std::map<std::pair<int32_t, int32_t>, HeldBy>;  // never destroyed (see the connections)
pid_t g_holds_pid = 0;

std::map<std::pair<int32_t, int32_t>, HeldBy>& holds() {
  if (g_holds_pid != getpid()) {
    g_holds.clear();
    g_holds_pid = getpid();
  }
  return g_holds;
}

}  // namespace

std::optional<Shop> chosen_shop() { return g_from_settings ? files::server_shop_setting() : g_chosen; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}
std::string sql_name(std::string_view s) { return "\"" + lower(s) + "\""; }

Oid type_of(const FieldInfo& f) {
  switch (f.kind) {
    case FieldKind::TEXT: return kText;
    case FieldKind::LONG: return kInt8;
    default: return kFloat8;
  }
}

void set_sql(Statement& st, std::string sql, std::vector<Oid> types) {
  if (st.sql.empty()) {
    st.sql = std::move(sql);
    st.types = std::move(types);
  }
}
void choose(std::optional<Shop> shop, bool from_settings) {
  g_chosen = std::move(shop);
  g_from_settings = from_settings;
}

}  // namespace tillmora::pg

namespace tillmora::files {
namespace {
std::string g_directory;  // of the SQLite files; empty: the current directory
}
void use_database(std::string conninfo, std::string schema) {
  g_directory.clear();
  pg::choose(pg::Shop{std::move(conninfo), std::move(schema)}, false);
}
std::string data_file_path(const std::string& name) { return g_directory.empty() ? name : g_directory + "/" + name; }
std::optional<ServerShop> server_shop_setting() {
  const std::string db = setting("database");
  if (db.empty()) return std::nullopt;
  const std::string schema = setting("database_schema");
  return ServerShop{db, schema.empty() ? "tillmora" : schema};
}
void use_data_directory() {
  g_directory.clear();
  pg::choose(std::nullopt, false);
}
void use_data_directory(const std::string& dir) {
  g_directory = dir;
  pg::choose(std::nullopt, false);
}
void use_settings() {
  g_directory.clear();
  pg::choose(std::nullopt, true);
}
Storage chosen_storage() { return pg::chosen_shop() ? Storage::POSTGRESQL : Storage::SQLITE; }
}  // namespace tillmora::files

namespace tillmora::pg {

void Rows::read(int i, unsigned char* rec) const {
  int c = 2;
  for (const FieldInfo* f : rows_->fields()) store_field(*f, result_.value(i, c++), rec);
}

File::File(const Layout& layout, const KeyCodec& codec, const RowCodec& rows, Shop shop)
    : layout_(layout), codec_(codec), rows_(rows), shop_(std::move(shop)), table_name_(lower(layout.name)) {
  for (const FieldInfo* f : rows_.fields()) field_cols_ += (field_cols_.empty() ? "" : ",") + sql_name(f->name);
  const std::size_t nk = layout_.keys.size();
  for (auto* v : {&by_key_, &dup_, &after_, &from_, &before_, &keys_after_, &keys_from_, &keys_before_}) v->resize(nk);
}

File::~File() {
  // Closing the file ends its holds, and its statements go from the connection.
  std::vector<int32_t> held;
  for (const auto& [key, by] : holds())
    if (by.file == this) held.push_back(key.second);
  for (int32_t recno : held) unlock(recno);
  if (!conn_) return;
  std::string sql;
  for (const Statement* st : statements())
    if (conn_->has_prepared(st->generation)) sql += "DEALLOCATE " + st->name + ";";
  if (!sql.empty()) conn_->exec(sql, false);
}

std::vector<const Statement*> File::statements() const {
  std::vector<const Statement*> out{&by_recno_, &add_one_, &put_one_, &erase_one_, &insert_, &last_recno_, &counts_,
                                    &count_, &note_, &add_note_, &try_lock_, &unlock_, &journal_head_, &journal_insert_,
                                    &put_deferred_, &erase_deferred_, &insert_deferred_};
  for (const auto* v : {&by_key_, &dup_, &after_, &from_, &before_, &keys_after_, &keys_from_, &keys_before_})
    for (const Statement& st : *v) out.push_back(&st);
  return out;
}

std::vector<std::string> File::plans() {
  std::vector<std::string> out;
  if (!conn_ || !conn_->exec("SET plan_cache_mode = force_generic_plan").ok()) return out;
  for (const Statement* st : statements()) {
    if (!conn_->has_prepared(st->generation)) continue;
    std::string args;
    for (std::size_t i = 0; i < st->types.size(); ++i) args += i ? ",NULL" : "NULL";
    Result r;
    Params none;
    if (!conn_->once("EXPLAIN EXECUTE " + st->name + (args.empty() ? "" : "(" + args + ")"), {}, none, &r).ok()) continue;
    std::string plan = st->sql + " =>";
    for (int i = 0; i < r.rows(); ++i) plan += " " + std::string(r.bytes(i, 0)) + ";";
    out.push_back(plan);
  }
  conn_->exec("RESET plan_cache_mode");
  return out;
}

std::string File::key_col(int k) const { return sql_name(std::string("K_") + layout_.keys[k].name); }

Status File::connect() {
  if (conn_) return Status::Ok();  // each statement makes sure the connection is usable
  Status s = Connection::get(shop_.conninfo, conn_);
  if (!s.ok()) return s;
  if (schema_.empty()) {
    schema_ = conn_->quote(shop_.schema);
    table_ = schema_ + "." + sql_name(layout_.name);
    counters_ = schema_ + ".tillmora_counters";
    layout_table_ = schema_ + ".tillmora_layout";
    journal_ = schema_ + ".tillmora_journal";
  }
  return Status::Ok();
}

// ---------------------------------------------------------------------------------------------
// Reading.

Status File::read(int64_t recno, unsigned char* rec, bool& found) {
  found = false;
  Status s = connect();
  if (!s.ok()) return s;
  if (by_recno_.sql.empty()) set_sql(by_recno_, "SELECT recno, NULL::bytea, " + field_cols_ + " FROM " + table_ + " WHERE recno=$1", {kInt8});
  Rows r;
  r.rows_ = &rows_;
  Params p;
  p.int8(recno);
  s = conn_->run(by_recno_, p, &r.result_);
  if (!s.ok() || r.size() == 0) return s;
  r.read(0, rec);
  found = true;
  return s;
}

Status File::find(int key, std::string_view lo, std::string_view hi, bool range, unsigned char* rec, int64_t& recno,
                  bool& found) {
  found = false;
  Status s = connect();
  if (!s.ok()) return s;
  if (by_key_[key].sql.empty()) {
    const std::string col = key_col(key);
    const std::string select = "SELECT recno, NULL::bytea, " + field_cols_ + " FROM " + table_;
    if (range) set_sql(by_key_[key], select + " WHERE " + col + ">=$1 AND " + col + "<=$2 ORDER BY " + col + " LIMIT 1", {kBytea, kBytea});
    else set_sql(by_key_[key], select + " WHERE " + col + "=$1", {kBytea});
  }
  Params p;
  p.bytes(lo);
  if (range) p.bytes(hi);
  Rows r;
  r.rows_ = &rows_;
  s = conn_->run(by_key_[key], p, &r.result_);
  if (!s.ok() || r.size() == 0) return s;
  found = true;
  recno = r.recno(0);
  if (rec) r.read(0, rec);
  return s;
}

static Statement& seek_statement(std::vector<Statement>& gt, std::vector<Statement>& ge, std::vector<Statement>& lt, int key,
                                 const char* op) {
  return op[0] == '<' ? lt[static_cast<std::size_t>(key)] : op[1] == '=' ? ge[static_cast<std::size_t>(key)]
                                                                           : gt[static_cast<std::size_t>(key)];
}

Status File::seek(int key, const char* op, std::string_view bound, int64_t n, Rows& out) {
  Status s = connect();
  if (!s.ok()) return s;
  Statement& st = seek_statement(after_, from_, before_, key, op);
  if (st.sql.empty()) {
    const std::string col = key_col(key);
    set_sql(st, "SELECT recno, " + col + ", " + field_cols_ + " FROM " + table_ + " WHERE " + col + op + "$1 ORDER BY " + col +
                    (op[0] == '<' ? " DESC" : "") + " LIMIT $2",
            {kBytea, kInt8});
  }
  Params p;
  p.bytes(bound).int8(n);
  out.rows_ = &rows_;
  return conn_->run(st, p, &out.result_);
}

Status File::seek_keys(int key, const char* op, std::string_view bound, int64_t n, int64_t skip,
                       const std::function<void(std::string_view)>& each) {
  Status s = connect();
  if (!s.ok()) return s;
  Statement& st = seek_statement(keys_after_, keys_from_, keys_before_, key, op);
  if (st.sql.empty()) {
    const std::string col = key_col(key);
    set_sql(st, "SELECT " + col + " FROM " + table_ + " WHERE " + col + op + "$1 ORDER BY " + col +
                    (op[0] == '<' ? " DESC" : "") + " LIMIT $2 OFFSET $3",
            {kBytea, kInt8, kInt8});
  }
  Params p;
  p.bytes(bound).int8(n).int8(skip);
  Result r;
  s = conn_->run(st, p, &r);
  for (int i = 0; s.ok() && i < r.rows(); ++i) each(r.bytes(i, 0));
  return s;
}

Status File::count(int key, int64_t& n) {
  n = 0;
  Status s = connect();
  if (!s.ok()) return s;
  if (count_.sql.empty()) set_sql(count_, "SELECT value FROM " + counters_ + " WHERE file=$1 AND name=$2", {kText, kText});
  Params p;
  p.text(table_name_).text(layout_.keys[key].name);
  Result r;
  s = conn_->run(count_, p, &r);
  if (!s.ok()) return s;
  if (r.rows() != 1) return Status::Error(KEY_FILE_MUST_BE_REBUILT);
  n = r.integer(0, 0);
  return s;
}

Status File::record_numbers(std::vector<int32_t>& out) {
  Status s = connect();
  Result r;
  if (s.ok()) s = conn_->once("SELECT recno FROM " + table_ + " ORDER BY recno", {}, Params(), &r);
  for (int i = 0; s.ok() && i < r.rows(); ++i) out.push_back(static_cast<int32_t>(r.integer(i, 0)));
  return s;
}

// Notes live in the bookkeeping table under names that start with '@', which no key name does.
Status File::note(std::string_view note_name, int64_t& value) {
  value = 0;
  Status s = connect();
  if (!s.ok()) return s;
  if (note_.sql.empty()) set_sql(note_, "SELECT value FROM " + counters_ + " WHERE file=$1 AND name=$2", {kText, kText});
  Params p;
  p.text(table_name_).text("@" + std::string(note_name));
  Result r;
  s = conn_->run(note_, p, &r);
  if (s.ok() && r.rows() == 1) value = r.integer(0, 0);
  return s;
}

Status File::add_to_note(std::string_view note_name, int64_t delta) {
  Status s = connect();
  if (!s.ok()) return s;
  if (add_note_.sql.empty()) set_sql(add_note_, "INSERT INTO " + counters_ + " AS c(file, name, value) VALUES($1, $2, $3) "
                     "ON CONFLICT(file, name) DO UPDATE SET value=c.value+excluded.value", {kText, kText, kInt8});
  Params p;
  p.text(table_name_).text("@" + std::string(note_name)).int8(delta);
  return conn_->run(add_note_, p);
}

Status File::duplicate(const unsigned char* rec, int64_t except, bool& dup) {
  dup = false;
  Status s = connect();
  if (!s.ok()) return s;
  for (std::size_t k = 0; k < layout_.keys.size() && !dup; ++k) {
    if (!layout_.keys[k].unique()) continue;
    auto v = codec_.column_value(static_cast<int>(k), rec, 0);
    if (!v) continue;
    if (dup_[k].sql.empty()) set_sql(dup_[k], "SELECT 1 FROM " + table_ + " WHERE " + key_col(static_cast<int>(k)) + "=$1 AND recno<>$2 LIMIT 1",
            {kBytea, kInt8});
    Params p;
    p.bytes(*v).int8(except);
    Result r;
    s = conn_->run(dup_[k], p, &r);
    if (!s.ok()) return s;
    dup = r.rows() > 0;
  }
  return s;
}

// ---------------------------------------------------------------------------------------------
// Writing. An ADD, and a unit of work from its start, lock the file's #LASTRECNO row of the
// bookkeeping table, so that record numbers are given once. Outside a unit each write is one
// statement (a transaction of its own on the server); inside one it is part of the unit's, and
// a write there tests what would fail it (a unique value taken) first, since a failed statement
// would end the unit's transaction. The counts change by increments, whatever the order.

Status File::begin_write(bool& own, int64_t* last_recno) {
  Status s = connect();
  if (!s.ok()) return s;
  own = !conn_->in_transaction();
  if (own) s = conn_->exec("BEGIN");
  if (!s.ok()) return s;
  if (last_recno_.sql.empty()) set_sql(last_recno_, "SELECT value FROM " + counters_ + " WHERE file=$1 AND name='#LASTRECNO' FOR UPDATE", {kText});
  Params p;
  p.text(table_name_);
  Result r;
  s = conn_->run(last_recno_, p, &r);
  if (s.ok() && r.rows() != 1) s = Status::Error(KEY_FILE_MUST_BE_REBUILT);
  if (s.ok() && last_recno) *last_recno = r.integer(0, 0);
  return s;
}

Status File::end_write(bool own, Status s) {
  if (!own) return s;
  if (s.ok()) {
    s = conn_->exec("COMMIT");
    if (!s.ok() && conn_->in_transaction()) conn_->exec("ROLLBACK");
  } else {
    conn_->exec("ROLLBACK");
  }
  return s;
}

void File::lock_steps(std::vector<Connection::Step>& steps, int64_t prefetch) {
  if (last_recno_.sql.empty()) set_sql(last_recno_, "SELECT value FROM " + counters_ + " WHERE file=$1 AND name='#LASTRECNO' FOR UPDATE", {kText});
  if (journal_head_.sql.empty())
    set_sql(journal_head_, "SELECT seq, hash FROM " + journal_ + " WHERE file=$1 ORDER BY seq DESC LIMIT 1", {kText});
  file_param_ = Params();
  file_param_.text(table_name_);
  steps.push_back({&last_recno_, &file_param_, &lock_result_});
  // Read after the lock is taken, so no other station's entry can follow it until the unit ends.
  steps.push_back({&journal_head_, &file_param_, &head_result_});
  prefetched_ = 0;
  if (prefetch > 0) {
    if (by_recno_.sql.empty()) set_sql(by_recno_, "SELECT recno, NULL::bytea, " + field_cols_ + " FROM " + table_ + " WHERE recno=$1", {kInt8});
    prefetch_param_ = Params();
    prefetch_param_.int8(prefetch);
    prefetch_rows_ = Rows();
    prefetch_rows_.rows_ = &rows_;
    steps.push_back({&by_recno_, &prefetch_param_, &prefetch_rows_.result_});
    prefetched_ = prefetch;
  }
}

Status File::read_in_unit(int64_t recno, unsigned char* rec, bool& found) {
  if (!unit_locked_ || prefetched_ != recno) return read(recno, rec, found);
  prefetched_ = 0;
  found = prefetch_rows_.size() > 0;
  if (found) prefetch_rows_.read(0, rec);
  prefetch_rows_ = Rows();
  return Status::Ok();
}

Status File::locked_for_unit() {
  if (lock_result_.rows() != 1) return Status::Error(KEY_FILE_MUST_BE_REBUILT);
  unit_last_recno_ = lock_result_.integer(0, 0);
  unit_head_seq_ = head_result_.rows() ? head_result_.integer(0, 0) : 0;
  unit_head_hash_ = head_result_.rows() ? std::string(head_result_.bytes(0, 1)) : files::kNoHash;
  unit_locked_ = true;
  if (!prefetched_) prefetch_rows_ = Rows();
  lock_result_ = Result();
  head_result_ = Result();
  return Status::Ok();
}

Status File::adjust_counts(int64_t last_recno, const std::vector<int>& delta) {
  std::deque<Params> params;
  std::vector<Connection::Step> steps;
  count_steps(last_recno, delta, params, steps);
  return steps.empty() ? Status::Ok() : conn_->run(*steps[0].statement, *steps[0].params);
}

void File::count_steps(int64_t last_recno, const std::vector<int>& delta, std::deque<Params>& params,
                       std::vector<Connection::Step>& steps) {
  bool any = last_recno > 0;
  for (int d : delta) any = any || d != 0;
  if (!any) return;
  if (counts_.sql.empty()) {
    std::string cases = "WHEN '#LASTRECNO' THEN GREATEST(value, $2)", names = "'#LASTRECNO'";
    std::vector<Oid> types{kText, kInt8};
    for (std::size_t k = 0; k < layout_.keys.size(); ++k) {
      cases += " WHEN '" + std::string(layout_.keys[k].name) + "' THEN value+$" + std::to_string(k + 3);
      names += ",'" + std::string(layout_.keys[k].name) + "'";
      types.push_back(kInt8);
    }
    set_sql(counts_, "UPDATE " + counters_ + " SET value=CASE name " + cases + " END WHERE file=$1 AND name IN (" + names + ")",
            types);
  }
  Params& p = params.emplace_back();
  p.text(table_name_).int8(last_recno);
  for (int d : delta) p.int8(d);
  steps.push_back({&counts_, &p});
}

// The columns and values of an INSERT of a record: the record number (`recno`, an expression),
// then a parameter per field and (`keys`) per key column, numbered after the `types` there are;
// `dups_suffix` follows each duplicates-allowed key's parameter.
std::pair<std::string, std::string> File::insert_parts(const std::string& recno, std::vector<Oid>& types, bool keys,
                                                       const std::string& dups_suffix) const {
  std::string cols = "recno," + field_cols_, vals = recno;
  for (const FieldInfo* f : rows_.fields()) {
    types.push_back(type_of(*f));
    vals += ",$" + std::to_string(types.size());
  }
  for (std::size_t k = 0; keys && k < layout_.keys.size(); ++k) {
    cols += "," + key_col(static_cast<int>(k));
    types.push_back(kBytea);
    vals += ",$" + std::to_string(types.size()) + (layout_.keys[k].kind == KeyKind::DUPS ? dups_suffix : "");
  }
  return {cols, vals};
}

// ADD outside a unit of work: one statement, which the server runs as one transaction. It locks
// the file's row of the bookkeeping table, takes the next record number, inserts the record
// (nothing when a unique key has its value already) and counts it. A duplicates-allowed key's
// column ends in the record number, appended on the server.
Status File::add(const unsigned char* rec, int64_t& recno) {
  Status s = connect();
  if (!s.ok()) return s;
  if (add_one_.sql.empty()) {
    std::vector<Oid> types{kText, kTextArray};
    const auto [cols, vals] = insert_parts("l.value+1", types, true, "||int8send(l.value+1)");
    set_sql(add_one_,
            "WITH l AS (SELECT value FROM " + counters_ + " WHERE file=$1 AND name='#LASTRECNO' FOR UPDATE), "
            "ins AS (INSERT INTO " + table_ + "(" + cols + ") SELECT " + vals + " FROM l WHERE l.value<2147483647 "
            "ON CONFLICT DO NOTHING RETURNING recno), "
            "cnt AS (UPDATE " + counters_ + " SET value=CASE WHEN name='#LASTRECNO' THEN GREATEST(value, ins.recno) "
            "ELSE value+1 END FROM ins WHERE file=$1 AND (name='#LASTRECNO' OR name=ANY($2))) "
            "SELECT (SELECT value FROM l), (SELECT recno FROM ins)",
            types);
  }
  Params p;
  std::vector<std::string> entries;
  for (std::size_t k = 0; k < layout_.keys.size(); ++k)
    if (codec_.lookup_value(static_cast<int>(k), rec)) entries.emplace_back(layout_.keys[k].name);
  p.text(table_name_).words(entries);
  std::string scratch;
  for (const FieldInfo* f : rows_.fields()) p.value(field_value(*f, rec, scratch));
  for (std::size_t k = 0; k < layout_.keys.size(); ++k) p.bytes_or_null(codec_.lookup_value(static_cast<int>(k), rec));
  Result r;
  s = conn_->run(add_one_, p, &r);
  if (!s.ok()) return s;
  if (r.rows() != 1 || r.null(0, 0)) return Status::Error(KEY_FILE_MUST_BE_REBUILT);
  if (!r.null(0, 1)) {
    recno = r.integer(0, 1);
    return s;
  }
  if (r.integer(0, 0) < INT32_MAX) return Status::Error(DUPLICATE_KEY);
  return add_below_the_top(rec, recno);
}

// ADD once the record numbers have reached the top: a free number below.
Status File::add_below_the_top(const unsigned char* rec, int64_t& recno) {
  bool own = false;
  int64_t last = 0;
  Status s = begin_write(own, &last);
  recno = last + 1;
  if (s.ok() && recno > INT32_MAX) s = free_record_number(recno);
  std::vector<int> delta;
  if (s.ok()) s = insert(rec, recno, delta);
  if (s.ok()) s = adjust_counts(recno, delta);
  return end_write(own, s);
}

Status File::last_recno(int64_t& last) {
  if (unit_locked_ && conn_->in_transaction()) {
    last = unit_last_recno_;
    return Status::Ok();
  }
  bool own = false;
  Status s = begin_write(own, &last);
  return own ? end_write(own, s.ok() ? Status::Error(FILE_SYSTEM_ERROR, "NO UNIT OF WORK") : s) : s;
}

// #LASTRECNO reached the largest number (a record another program stored there): the lowest
// number no record holds; the file is full when every number is in use.
Status File::free_record_number(int64_t& recno) {
  Result r;
  Params p;
  p.int8(INT32_MAX);
  Status s = conn_->once("SELECT CASE WHEN NOT EXISTS(SELECT 1 FROM " + table_ + " WHERE recno=1) THEN 1 ELSE (SELECT a.recno+1 FROM " +
                             table_ + " a WHERE a.recno>=1 AND a.recno<$1 AND NOT EXISTS(SELECT 1 FROM " + table_ +
                             " b WHERE b.recno=a.recno+1) ORDER BY a.recno LIMIT 1) END",
                         {kInt8}, p, &r);
  if (s.ok() && (r.rows() != 1 || r.null(0, 0))) s = Status::Error(DISK_FULL, "FILE IS FULL: EVERY RECORD NUMBER IS IN USE");
  if (s.ok()) recno = r.integer(0, 0);
  return s;
}

Status File::insert(const unsigned char* rec, int64_t recno, std::vector<int>& delta) {
  if (insert_.sql.empty()) {
    std::vector<Oid> types{kInt8};
    const auto [cols, vals] = insert_parts("$1", types, true, "");
    // A value that a unique key holds already adds nothing and fails nothing else of a unit.
    set_sql(insert_, "INSERT INTO " + table_ + "(" + cols + ") VALUES(" + vals + ") ON CONFLICT DO NOTHING RETURNING recno", types);
  }
  delta.assign(layout_.keys.size(), 0);
  Params p;
  p.int8(recno);
  std::string scratch;
  for (const FieldInfo* f : rows_.fields()) p.value(field_value(*f, rec, scratch));
  for (std::size_t k = 0; k < layout_.keys.size(); ++k) {
    auto v = codec_.column_value(static_cast<int>(k), rec, recno);
    delta[k] = v ? 1 : 0;
    p.bytes_or_null(v);
  }
  if (deferring()) {
    // A unique value taken fails the statement, and with it the commit (40).
    deferred_.emplace_back(&deferred_variant(insert_, insert_deferred_, " ON CONFLICT DO NOTHING RETURNING recno", ""), std::move(p));
    return Status::Ok();
  }
  Result r;
  Status s = conn_->run(insert_, p, &r);
  if (s.ok() && r.rows() == 0) s = Status::Error(DUPLICATE_KEY);
  return s;
}

Statement& File::deferred_variant(Statement& st, Statement& variant, const std::string& from, const std::string& to) {
  if (variant.sql.empty()) {
    std::string sql = st.sql;
    const auto at = sql.rfind(from);
    if (at != std::string::npos) sql.replace(at, from.size(), to);
    set_sql(variant, sql, st.types);
  }
  return variant;
}

void File::deferred_steps(std::vector<Connection::Step>& steps) {
  for (auto& [st, p] : deferred_) steps.push_back({st, &p});
}

// The key counts' change by a rewrite or delete: a CTE `name` of the statement, whose row has
// o0, o1, ... (the keys' entries before) and n0, n1, ... (after; none for a delete).
std::string File::count_change_sql(const std::string& from, bool after) const {
  if (layout_.keys.empty()) return "";
  std::string cases, names;
  for (std::size_t k = 0; k < layout_.keys.size(); ++k) {
    const std::string i = std::to_string(k);
    cases += " WHEN '" + std::string(layout_.keys[k].name) + "' THEN " + (after ? from + ".n" + i : "0") + "-" + from + ".o" + i;
    names += (k ? ",'" : "'") + std::string(layout_.keys[k].name) + "'";
  }
  return ", cnt AS (UPDATE " + counters_ + " SET value=value+CASE name" + cases + " END FROM " + from +
         " WHERE file='" + table_name_ + "' AND name IN (" + names + "))";
}

// Whether each key holds an entry: "(col IS NOT NULL)::int4 AS o0, ..." of the table `alias`.
std::string File::entries_sql(const std::string& alias, const char* as) const {
  std::string out;
  for (std::size_t k = 0; k < layout_.keys.size(); ++k)
    out += ", (" + alias + "." + key_col(static_cast<int>(k)) + " IS NOT NULL)::int4 AS " + as + std::to_string(k);
  return out;
}

// PUT and DELETE: one statement each (outside a unit of work a transaction of its own on the
// server). The record's row is locked as it is read, so the key counts change by what its key
// entries were just before; a unique value that another record holds fails it whole (40).
Status File::write_one(Statement& st, Params p, int64_t held) {
  Status s = held ? still_held(held) : Status::Ok();
  if (deferring()) {
    // No record to write fails the statement (a division by zero), and with it the commit.
    Statement& variant = deferred_variant(st, &st == &put_one_ ? put_deferred_ : erase_deferred_, "SELECT count(*) FROM",
                                          "SELECT 1/count(*) FROM");
    if (s.ok()) deferred_.emplace_back(&variant, std::move(p));
    return s;
  }
  Result r;
  // A held record's write runs on the connection that holds it, or not at all.
  if (s.ok()) s = conn_->run(st, p, &r, held == 0);
  if (s.ok() && (r.rows() != 1 || r.integer(0, 0) != 1)) s = Status::Error(RECORD_NOT_FOUND);
  if (held && conn_->lost()) return lost_hold();
  return s;
}

Status File::put(int64_t recno, const unsigned char* rec, bool held, bool test_first) {
  Status s = connect();
  if (!s.ok()) return s;
  if (put_one_.sql.empty()) {
    std::string set;
    std::vector<Oid> types{kInt8};
    for (const FieldInfo* f : rows_.fields()) {
      types.push_back(type_of(*f));
      set += (set.empty() ? "" : ",") + sql_name(f->name) + "=$" + std::to_string(types.size());
    }
    for (std::size_t k = 0; k < layout_.keys.size(); ++k) {
      types.push_back(kBytea);
      set += "," + key_col(static_cast<int>(k)) + "=$" + std::to_string(types.size());
    }
    set_sql(put_one_,
            "WITH o AS (SELECT recno" + entries_sql(table_, "o") + " FROM " + table_ + " WHERE recno=$1 FOR UPDATE), "
            "u AS (UPDATE " + table_ + " AS r SET " + set + " FROM o WHERE r.recno=o.recno RETURNING o.*" +
                entries_sql("r", "n") + ")" + count_change_sql("u", true) + " SELECT count(*) FROM u",
            types);
  }
  if (test_first && conn_->in_transaction()) {
    bool dup = false;
    s = duplicate(rec, recno, dup);
    if (s.ok() && dup) s = Status::Error(DUPLICATE_KEY);
    if (!s.ok()) return s;
  }
  Params p;
  p.int8(recno);
  std::string scratch;
  for (const FieldInfo* f : rows_.fields()) p.value(field_value(*f, rec, scratch));
  for (std::size_t k = 0; k < layout_.keys.size(); ++k) p.bytes_or_null(codec_.column_value(static_cast<int>(k), rec, recno));
  return write_one(put_one_, std::move(p), held ? recno : 0);
}

Status File::erase(int64_t recno, bool held) {
  Status s = connect();
  if (!s.ok()) return s;
  if (erase_one_.sql.empty()) set_sql(erase_one_,
          "WITH d AS (DELETE FROM " + table_ + " WHERE recno=$1 RETURNING recno" + entries_sql(table_, "o") + ")" +
              count_change_sql("d", false) + " SELECT count(*) FROM d",
          {kInt8});
  Params p;
  p.int8(recno);
  return write_one(erase_one_, std::move(p), held ? recno : 0);
}

// ---------------------------------------------------------------------------------------------
// Holds: session-level advisory locks on (the table's oid, the record number), which the server
// drops when the station's connection ends for any reason. Polled, so that the wait hook runs.

Status File::lock(int64_t recno, bool in_unit) {
  Status s = connect();
  if (!s.ok()) return s;
  auto& h = holds();
  const std::pair<int32_t, int32_t> key{lock_id_, static_cast<int32_t>(recno)};
  if (try_lock_.sql.empty()) set_sql(try_lock_, "SELECT pg_try_advisory_lock($1, $2)::int4", {kInt4, kInt4});
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(files::kUnitHoldSeconds);
  for (;;) {
    auto it = h.find(key);
    if (it != h.end() && it->second.generation != conn_->generation()) {
      h.erase(it);
      it = h.end();
    }
    if (it != h.end() && it->second.file == this) return Status::Ok();
    if (it == h.end()) {
      Params p;
      p.int4(key.first).int4(key.second);
      Result r;
      s = conn_->run(try_lock_, p, &r);
      if (!s.ok()) return s;
      if (r.rows() == 1 && r.integer(0, 0)) {
        h[key] = {this, conn_->generation()};
        return Status::Ok();
      }
    }
    if (in_unit && std::chrono::steady_clock::now() > give_up) return Status::Error(RECORD_NOT_AVAILABLE);
    files::run_wait_hook();
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMillis));
  }
}

Status File::still_held(int64_t recno) {
  auto it = holds().find({lock_id_, static_cast<int32_t>(recno)});
  if (it != holds().end() && it->second.file == this && it->second.generation == conn_->generation()) return Status::Ok();
  return lost_hold();
}

Status File::lost_hold() {
  return Status::Error(RECORD_NOT_AVAILABLE, "RECORD NOT AVAILABLE: THE CONNECTION TO THE DATABASE WAS LOST");
}

void File::unlock(int64_t recno) {
  if (recno <= 0 || !conn_) return;
  auto& h = holds();
  auto it = h.find({lock_id_, static_cast<int32_t>(recno)});
  if (it == h.end() || it->second.file != this) return;
  const bool same_connection = it->second.generation == conn_->generation();
  h.erase(it);
  if (!same_connection) return;
  if (unlock_.sql.empty()) set_sql(unlock_, "SELECT pg_advisory_unlock($1, $2)", {kInt4, kInt4});
  Params p;
  p.int4(lock_id_).int4(static_cast<int32_t>(recno));
  conn_->run(unlock_, p, nullptr, false);  // a hold of a connection that went away is gone
}

}  // namespace tillmora::pg

namespace tillmora::pg {

// ---------------------------------------------------------------------------------------------
// The journal: the rows of this file in the shop's journal table. Appends run inside the write
// transaction, which has locked the file's #LASTRECNO row before anything else (every write of a
// journalled file is a unit of work), so the last entry read here stays the last until commit.

void File::journal_steps(std::vector<files::JournalEntry>& entries, std::deque<Params>& params,
                         std::vector<Connection::Step>& steps) {
  if (journal_insert_.sql.empty())
    set_sql(journal_insert_,
            "INSERT INTO " + journal_ + "(file, seq, unit, at, station, operation, files, recno, kind, data, hash) "
            "VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
            {kText, kInt8, kText, kText, kText, kText, kText, kInt8, kText, kBytea, kBytea});
  const files::JournalEntry* before = nullptr;
  for (files::JournalEntry& e : entries) {
    e.seq = ++unit_head_seq_;
    e.hash = files::entry_hash(unit_head_hash_, layout_.name, e);
    unit_head_hash_ = e.hash;
    Params& p = params.emplace_back();
    const char kind = static_cast<char>(e.kind);
    // An entry that goes on with the unit of the one before leaves the unit's parts out.
    const bool continues = before && files::same_unit(*before, e);
    before = &e;
    p.text(table_name_).int8(e.seq);
    for (const std::string* part : {&e.unit, &e.at, &e.station, &e.operation, &e.files}) p.text(continues ? "" : *part);
    p.int8(e.recno).text(std::string_view(&kind, 1)).bytes(e.data).bytes(e.hash);
    steps.push_back({&journal_insert_, &p});
  }
}

Status File::append_journal(std::vector<files::JournalEntry>& entries) {
  Status s = connect();
  if (!s.ok()) return s;
  if (journal_insert_.sql.empty())
    set_sql(journal_insert_,
            "INSERT INTO " + journal_ + "(file, seq, unit, at, station, operation, files, recno, kind, data, hash) "
            "VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
            {kText, kInt8, kText, kText, kText, kText, kText, kInt8, kText, kBytea, kBytea});
  int64_t seq = 0;
  std::string prev;
  s = journal_head(seq, prev);
  if (!s.ok()) return s;
  for (files::JournalEntry& e : entries) {
    e.seq = ++seq;
    e.hash = files::entry_hash(prev, layout_.name, e);
    prev = e.hash;
    Params p;
    const char kind = static_cast<char>(e.kind);
    p.text(table_name_).int8(e.seq).text(e.unit).text(e.at).text(e.station).text(e.operation).text(e.files);
    p.int8(e.recno).text(std::string_view(&kind, 1)).bytes(e.data).bytes(e.hash);
    s = conn_->run(journal_insert_, p);
    if (!s.ok()) return s;
  }
  return s;
}

Status File::journal_head(int64_t& seq, std::string& hash) {
  Status s = connect();
  if (!s.ok()) return s;
  if (journal_head_.sql.empty())
    set_sql(journal_head_, "SELECT seq, hash FROM " + journal_ + " WHERE file=$1 ORDER BY seq DESC LIMIT 1", {kText});
  Params p;
  p.text(table_name_);
  Result r;
  s = conn_->run(journal_head_, p, &r);
  seq = s.ok() && r.rows() ? r.integer(0, 0) : 0;
  hash = s.ok() && r.rows() ? std::string(r.bytes(0, 1)) : files::kNoHash;
  return s;
}

Status File::journal_seq_at(const std::string& at, int64_t& seq) {
  Status s = connect();
  if (!s.ok()) return s;
  Params p;
  p.text(table_name_).text(at);
  Result r;
  s = conn_->once("SELECT coalesce(max(seq), 0) FROM " + journal_ + " WHERE file=$1 AND at<=$2", {kText, kText}, p, &r);
  seq = s.ok() && r.rows() ? r.integer(0, 0) : 0;
  return s;
}

Status File::read_journal(int64_t after_seq, int32_t recno, const std::function<bool(const files::JournalEntry&)>& each) {
  Status s = connect();
  if (!s.ok()) return s;
  // In batches, so that a long journal never sits in memory whole: a small one first (a reader
  // that wants the first entry or two), each further one larger.
  constexpr int kFirstBatch = 16, kMaxBatch = 5000;
  int batch = kFirstBatch;
  const std::string sql = "SELECT seq, unit, at, station, operation, files, recno, kind, data, hash FROM " + journal_ +
                          " WHERE file=$1 AND seq>$2" + (recno > 0 ? " AND recno=$3" : "") + " ORDER BY seq LIMIT $" +
                          (recno > 0 ? "4" : "3");
  files::JournalEntry e, told;  // `told`: the entry before, as given
  for (;;) {
    Params p;
    p.text(table_name_).int8(after_seq);
    if (recno > 0) p.int8(recno);
    p.int8(batch);
    Result r;
    s = recno > 0 ? conn_->once(sql, {kText, kInt8, kInt8, kInt8}, p, &r) : conn_->once(sql, {kText, kInt8, kInt8}, p, &r);
    if (!s.ok()) return s;
    for (int i = 0; i < r.rows(); ++i) {
      e.seq = r.integer(i, 0);
      e.unit = r.bytes(i, 1);
      e.at = r.bytes(i, 2);
      e.station = r.bytes(i, 3);
      e.operation = r.bytes(i, 4);
      e.files = r.bytes(i, 5);
      if (files::unit_left_out(e)) {
        if (told.seq != e.seq - 1) {  // the entries before it were not read here: look back
          told = files::JournalEntry();
          Params bp;
          bp.text(table_name_).int8(e.seq);
          Result back;
          // As far back as the unit's first entry, which has them all (a unit writes at most
          // a few thousand entries in one file).
          s = conn_->once("SELECT unit, at, station, operation, files FROM " + journal_ +
                              " WHERE file=$1 AND seq<$2 ORDER BY seq DESC LIMIT 5000",
                          {kText, kInt8}, bp, &back);
          if (!s.ok()) return s;
          for (int b = 0; b < back.rows() && files::unit_left_out(told); ++b) {
            files::JournalEntry earlier;
            earlier.unit = back.bytes(b, 0);
            earlier.at = back.bytes(b, 1);
            earlier.station = back.bytes(b, 2);
            earlier.operation = back.bytes(b, 3);
            earlier.files = back.bytes(b, 4);
            files::fill_unit(told, earlier);
          }
        }
        files::fill_unit(e, told);
      }
      e.recno = static_cast<int32_t>(r.integer(i, 6));
      const std::string_view kind = r.bytes(i, 7);
      e.kind = static_cast<files::Change>(kind.empty() ? '?' : kind[0]);
      e.data = r.bytes(i, 8);
      e.hash = r.bytes(i, 9);
      after_seq = e.seq;
      told = e;
      if (!each(e)) return s;
    }
    if (r.rows() < batch) return s;
    batch = std::min(batch * 4, kMaxBatch);
  }
}

// A file made before the journal: one entry per record it holds, and the mark that its journal
// has started (inside the file's own transaction).
Status File::start_journal() {
  Result has;
  Params p;
  p.text(table_name_);
  Status s = conn_->once("SELECT count(*) FROM " + counters_ + " WHERE file=$1 AND name='#JOURNAL'", {kText}, p, &has);
  if (!s.ok() || (has.rows() == 1 && has.integer(0, 0) > 0)) return s;
  Result rows;
  s = conn_->once("SELECT recno, " + field_cols_ + " FROM " + table_ + " ORDER BY recno FOR UPDATE", {}, Params(), &rows);
  if (!s.ok()) return s;
  std::vector<files::JournalEntry> entries;
  const std::string unit = files::journal::new_unit_id(), at = files::journal::now_text();
  std::string rec(layout_.length, '\0');
  for (int i = 0; i < rows.rows(); ++i) {
    clear_record(layout_, rec.data());
    int c = 1;
    for (const FieldInfo* f : rows_.fields()) store_field(*f, rows.value(i, c++), reinterpret_cast<unsigned char*>(rec.data()));
    files::JournalEntry e = files::journal::started_entry(layout_.name, unit, at);
    e.recno = static_cast<int32_t>(rows.integer(i, 0));
    e.kind = files::Change::ADD;
    e.data = files::journal::change_data(layout_, files::Change::ADD, nullptr, reinterpret_cast<const unsigned char*>(rec.data()));
    entries.push_back(std::move(e));
  }
  Result notes;
  s = conn_->once("SELECT substr(name, 2), value FROM " + counters_ + " WHERE file=$1 AND name LIKE '@%' ORDER BY name", {kText}, p,
                  &notes);
  for (int i = 0; s.ok() && i < notes.rows(); ++i) {
    files::JournalEntry e = files::journal::started_entry(layout_.name, unit, at);
    e.kind = files::Change::NOTE;
    e.data = files::note_data(notes.bytes(i, 0), notes.integer(i, 1));
    entries.push_back(std::move(e));
  }
  if (s.ok() && !entries.empty()) s = append_journal(entries);
  if (s.ok()) s = conn_->once("INSERT INTO " + counters_ + "(file, name, value) VALUES($1, '#JOURNAL', 1) ON CONFLICT DO NOTHING",
                              {kText}, p);
  return s;
}

}  // namespace tillmora::pg
