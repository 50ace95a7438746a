// The schema side of a PostgreSQL shop's data files (see pg_file.h): creating a file, checking
// it at share(), rebuilding its keys, and the repair that carries a damaged table's readable rows
// into a fresh one.
#include <set>

#include "files/pg_file.h"

namespace tillmora::pg {

namespace {

constexpr int kLayoutVersion = 1;

std::string column_def(const FieldInfo& f) {
  switch (f.kind) {
    case FieldKind::TEXT: return sql_name(f.name) + " text DEFAULT ''";
    case FieldKind::LONG: return sql_name(f.name) + " bigint DEFAULT 0";
    default: return sql_name(f.name) + " double precision DEFAULT 0";
  }
}

}  // namespace

// The trigger that marks the file's keys stale when another program (an SQL tool) writes rows:
// the layer's own session says who it is (see the connection's session setup).
static std::string trigger_sql(const std::string& schema, const std::string& table, const std::string& tname) {
  return "CREATE TRIGGER " + sql_name(tname + "_WRITTEN") + " AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON " + table +
         " FOR EACH STATEMENT WHEN (current_setting('tillmora.layer', true) IS DISTINCT FROM 'on')"
         " EXECUTE FUNCTION " + schema + ".tillmora_mark_stale()";
}

static std::string shared_schema_sql(const std::string& schema) {
  return "CREATE SCHEMA IF NOT EXISTS " + schema + ";" +
         "CREATE TABLE IF NOT EXISTS " + schema + ".tillmora_layout(file text PRIMARY KEY, version integer NOT NULL);" +
         "CREATE TABLE IF NOT EXISTS " + schema + ".tillmora_counters(file text, name text, value bigint NOT NULL "
         "DEFAULT 0, PRIMARY KEY(file, name));" +
         "CREATE TABLE IF NOT EXISTS " + schema + ".tillmora_journal(file text, seq bigint, unit text NOT NULL, "
         "at text NOT NULL, station text NOT NULL, operation text NOT NULL, files text NOT NULL, recno bigint NOT NULL, "
         "kind text NOT NULL, data bytea NOT NULL, hash bytea NOT NULL, PRIMARY KEY(file, seq));" +
         "CREATE INDEX IF NOT EXISTS tillmora_journal_recno ON " + schema + ".tillmora_journal(file, recno);" +
         "CREATE OR REPLACE FUNCTION " + schema + ".tillmora_mark_stale() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
         "EXECUTE format('UPDATE %I.tillmora_counters SET value=1 WHERE file=%L AND name=''#STALE''', "
         "TG_TABLE_SCHEMA, TG_TABLE_NAME); RETURN NULL; END $f$;" +
         // A row that an SQL tool inserts without a record number gets the next one, as the
         // rowid does on the SQLite files.
         "CREATE OR REPLACE FUNCTION " + schema + ".tillmora_new_recno(s text, f text) RETURNS bigint LANGUAGE plpgsql AS "
         "$f$ DECLARE r bigint; BEGIN EXECUTE format('UPDATE %I.tillmora_counters SET value=GREATEST(value, "
         "(SELECT coalesce(max(recno), 0) FROM %I.%I))+1 WHERE file=%L AND name=''#LASTRECNO'' RETURNING value', "
         "s, s, f, f) INTO r; RETURN r; END $f$;";
}

static std::string index_sql(const Layout& l, std::size_t k, const std::string& schema_table, const std::string& col) {
  return std::string("CREATE ") + (l.keys[k].unique() ? "UNIQUE " : "") + "INDEX " +
         sql_name(std::string(l.name) + "_" + l.keys[k].name) + " ON " + schema_table + "(" + col + ")";
}

// The counters' rows of the file (inside a transaction).
static std::string counter_rows_sql(const Layout& l, const std::string& counters, const std::string& file) {
  std::string sql = "INSERT INTO " + counters + "(file, name, value) VALUES('" + file + "', '#STALE', 0), ('" + file +
                    "', '#LASTRECNO', 0), ('" + file + "', '#JOURNAL', 1)";
  for (const KeyInfo& k : l.keys) sql += ", ('" + file + "', '" + k.name + "', 0)";
  return sql + " ON CONFLICT DO NOTHING";
}

// Serialises the creation of files in one shop (the shared tables are made once).
static std::string create_lock_sql(Connection& c, const std::string& schema) {
  return "SELECT pg_advisory_xact_lock(hashtext(" + c.literal("tillmora create " + schema) + ")::bigint)";
}

// One transaction of the file's own, for a create, a rebuild or a repair; the shop's shared tables
// are made on the way (once), and such work on one shop goes one after another.
Status File::in_own_transaction(Status (File::*work)()) {
  Status s = connect();
  if (!s.ok()) return s;
  s = conn_->exec("BEGIN");
  if (s.ok()) s = conn_->exec(create_lock_sql(*conn_, shop_.schema));
  if (s.ok()) s = conn_->exec(shared_schema_sql(schema_));
  if (s.ok()) s = (this->*work)();
  if (s.ok()) s = conn_->exec("COMMIT");
  if (!s.ok() && conn_->in_transaction()) conn_->exec("ROLLBACK");
  return s;
}

Status File::create() { return in_own_transaction(&File::create_table); }

Status File::create_table() {
  Status s;
  Result r;
  if (s.ok()) {
    Params p;
    p.text(table_name_).text(table_);
    s = conn_->once("SELECT EXISTS(SELECT 1 FROM " + layout_table_ + " WHERE file=$1) OR to_regclass($2) IS NOT NULL",
                    {kText, kText}, p, &r);
  }
  if (s.ok() && r.rows() == 1 && r.integer(0, 0)) s = Status::Error(FILE_EXISTS);
  if (s.ok()) {
    std::string sql = "CREATE TABLE " + table_ + "(recno bigint PRIMARY KEY DEFAULT " + schema_ + ".tillmora_new_recno(" +
                      conn_->literal(shop_.schema) + ", '" + table_name_ + "')";
    for (const FieldInfo* f : rows_.fields()) sql += "," + column_def(*f);
    for (std::size_t k = 0; k < layout_.keys.size(); ++k) sql += "," + key_col(static_cast<int>(k)) + " bytea";
    s = conn_->exec(sql + ")");
  }
  for (std::size_t k = 0; s.ok() && k < layout_.keys.size(); ++k)
    s = conn_->exec(index_sql(layout_, k, table_, key_col(static_cast<int>(k))));
  if (s.ok()) s = conn_->exec(counter_rows_sql(layout_, counters_, table_name_));
  if (s.ok()) s = conn_->exec(trigger_sql(schema_, table_, layout_.name));
  if (s.ok())
    s = conn_->exec("INSERT INTO " + layout_table_ + " VALUES('" + table_name_ + "', " + std::to_string(kLayoutVersion) + ")");
  return s;
}

// Whether every key column, index, count and the trigger are in place, and nothing marked the
// keys stale.
Status File::check_structures(bool& whole, int& journal) {
  whole = false;
  Params p;
  p.int8(static_cast<uint32_t>(lock_id_));
  Result idx;
  Status s = conn_->once(
      "SELECT c.relname::text, i.indisunique::int4, a.attname::text FROM pg_index i JOIN pg_class c ON c.oid=i.indexrelid "
      "JOIN pg_attribute a ON a.attrelid=i.indrelid AND a.attnum=i.indkey[0] "
      "WHERE i.indrelid=$1::oid AND i.indnatts=1 AND i.indisvalid",
      {kInt8}, p, &idx);
  if (!s.ok()) return s;
  for (std::size_t k = 0; k < layout_.keys.size(); ++k) {
    const std::string iname = lower(std::string(layout_.name) + "_" + layout_.keys[k].name);
    const std::string col = lower(std::string("K_") + layout_.keys[k].name);
    bool found = false;
    for (int i = 0; i < idx.rows(); ++i)
      found = found || (idx.bytes(i, 0) == iname && idx.bytes(i, 2) == col &&
                        (idx.integer(i, 1) != 0) == layout_.keys[k].unique());
    if (!found) return Status::Ok();
  }
  Result trig;
  Params tp;
  tp.int8(static_cast<uint32_t>(lock_id_)).text(lower(std::string(layout_.name) + "_WRITTEN"));
  s = conn_->once("SELECT count(*) FROM pg_trigger WHERE tgrelid=$1::oid AND tgname=$2 AND tgenabled<>'D'", {kInt8, kText},
                  tp, &trig);
  if (!s.ok()) return s;
  if (trig.rows() != 1 || trig.integer(0, 0) != 1) return Status::Ok();
  Result cnt;
  Params cp;
  cp.text(table_name_);
  s = conn_->once("SELECT name, value FROM " + counters_ + " WHERE file=$1", {kText}, cp, &cnt);
  if (!s.ok()) return s;
  std::size_t keys_found = 0;
  bool stale = true;
  journal = 0;
  for (int i = 0; i < cnt.rows(); ++i) {
    const std::string_view n = cnt.bytes(i, 0);
    if (n == "#STALE") stale = cnt.integer(i, 1) != 0;
    if (n == "#JOURNAL") journal = 1;
    for (const KeyInfo& k : layout_.keys)
      if (n == k.name) ++keys_found;
  }
  whole = !stale && keys_found == layout_.keys.size();
  return Status::Ok();
}

// The names of the table's columns.
static Status table_columns(Connection& c, int64_t oid, std::set<std::string, std::less<>>& out) {
  Result r;
  Params p;
  p.int8(oid);
  Status s = c.once("SELECT attname::text FROM pg_attribute WHERE attrelid=$1::oid AND attnum>0 AND NOT attisdropped", {kInt8}, p,
                    &r);
  for (int i = 0; s.ok() && i < r.rows(); ++i) out.emplace(r.bytes(i, 0));
  return s;
}

Status File::open() {
  Status s = connect();
  if (!s.ok()) return s;
  Result r;
  Params p;
  p.text(layout_table_).text(table_);
  s = conn_->once("SELECT to_regclass($1)::oid::int8, to_regclass($2)::oid::int8", {kText, kText}, p, &r);
  if (!s.ok()) return s;
  const bool has_layout = !r.null(0, 0), has_table = !r.null(0, 1);
  const int64_t table_oid = has_table ? r.integer(0, 1) : 0;
  int64_t version = -1;
  if (has_layout) {
    Result v;
    Params vp;
    vp.text(table_name_);
    s = conn_->once("SELECT version::int8 FROM " + layout_table_ + " WHERE file=$1", {kText}, vp, &v);
    if (!s.ok()) return s;
    if (v.rows() == 1) version = v.integer(0, 0);
  }
  if (version < 0) return Status::Error(has_table ? INVALID_DATA_FILE : FILE_NOT_FOUND);
  if (version != kLayoutVersion || !has_table) return Status::Error(INVALID_DATA_FILE);
  lock_id_ = static_cast<int32_t>(static_cast<uint32_t>(table_oid));
  std::set<std::string, std::less<>> cols;
  s = table_columns(*conn_, table_oid, cols);
  if (!s.ok()) return s;
  auto has = [&](const std::string& c) { return cols.count(c) > 0; };
  if (!has("recno")) return Status::Error(INVALID_DATA_FILE);
  for (const FieldInfo* f : rows_.fields())
    if (!has(lower(f->name))) return Status::Error(INVALID_DATA_FILE);
  for (std::size_t k = 0; k < layout_.keys.size(); ++k)
    if (!has(lower(std::string("K_") + layout_.keys[k].name))) return Status::Error(KEY_FILE_MUST_BE_REBUILT);
  bool whole = false;
  int journal = -1;
  s = check_structures(whole, journal);
  if (!s.ok()) return s;
  if (journal < 0) {  // the check stopped before the bookkeeping rows
    Result started;
    Params jp;
    jp.text(table_name_);
    s = conn_->once("SELECT count(*) FROM " + counters_ + " WHERE file=$1 AND name='#JOURNAL'", {kText}, jp, &started);
    journal = s.ok() && started.rows() == 1 && started.integer(0, 0) > 0;
  }
  // A file from before the journal starts one now.
  if (s.ok() && journal == 0) s = in_own_transaction(&File::start_journal);
  if (!s.ok()) return s;
  return whole ? Status::Ok() : Status::Error(KEY_FILE_MUST_BE_REBUILT);
}

// Recomputes every key column from the fields, recreates the indexes, the counts and the trigger,
// in one transaction (other stations read the file as it was until it commits).
Status File::build() { return in_own_transaction(&File::rebuild_keys); }

Status File::rebuild_keys() {
  const std::size_t nk = layout_.keys.size();
  Status s = conn_->exec(counter_rows_sql(layout_, counters_, table_name_));
  if (s.ok()) s = conn_->exec("SELECT 1 FROM " + counters_ + " WHERE file='" + table_name_ + "' AND name='#LASTRECNO' FOR UPDATE");
  // The key columns can be trusted as they are when they are all there and the trigger is in
  // place and has marked nothing: then only indexes or counts are to be made again.
  bool trusted = false;
  if (s.ok()) {
    Result r;
    Params p;
    p.text(table_name_).text(table_).text(lower(std::string(layout_.name) + "_WRITTEN"));
    s = conn_->once("SELECT (SELECT value FROM " + counters_ + " WHERE file=$1 AND name='#STALE')=0 AND "
                    "(SELECT count(*) FROM pg_trigger WHERE tgrelid=to_regclass($2) AND tgname=$3 AND tgenabled<>'D')=1",
                    {kText, kText, kText}, p, &r);
    std::set<std::string, std::less<>> cols;
    if (s.ok()) s = table_columns(*conn_, static_cast<uint32_t>(lock_id_), cols);
    trusted = s.ok() && r.rows() == 1 && !r.null(0, 0) && r.integer(0, 0) && lock_id_ != 0;
    for (std::size_t k = 0; k < nk; ++k) trusted = trusted && cols.count(lower(std::string("K_") + layout_.keys[k].name));
  }
  if (s.ok()) s = conn_->exec("DROP TRIGGER IF EXISTS " + sql_name(std::string(layout_.name) + "_WRITTEN") + " ON " + table_);
  for (std::size_t k = 0; s.ok() && k < nk; ++k)
    s = conn_->exec("ALTER TABLE " + table_ + " ADD COLUMN IF NOT EXISTS " + key_col(static_cast<int>(k)) + " bytea");
  for (std::size_t k = 0; s.ok() && k < nk; ++k)
    s = conn_->exec("DROP INDEX IF EXISTS " + schema_ + "." + sql_name(std::string(layout_.name) + "_" + layout_.keys[k].name));
  // The key columns, in chunks by record number; only rows whose stored keys differ are written,
  // many in one statement.
  std::string keys_sel, keys_set, keys_as;
  for (std::size_t k = 0; k < nk; ++k) {
    keys_sel += "," + key_col(static_cast<int>(k));
    keys_set += (k ? "," : "") + key_col(static_cast<int>(k)) + "=v.k" + std::to_string(k);
    keys_as += ",k" + std::to_string(k);
  }
  Statement sel, upd;
  set_sql(sel, "SELECT recno, NULL::bytea, " + field_cols_ + keys_sel + " FROM " + table_ +
                   " WHERE recno>$1 ORDER BY recno LIMIT 4096", {kInt8});
  constexpr std::size_t kRowsPerUpdate = 256;
  // An UPDATE of `rows` rows: ($1 record number, $2.. its key columns), (...), ...
  auto update_sql = [&](std::size_t rows, std::vector<Oid>& types) {
    std::string values;
    types.clear();
    for (std::size_t r = 0; r < rows; ++r) {
      values += r ? ",(" : "(";
      types.push_back(kInt8);
      values += "$" + std::to_string(types.size()) + "::int8";
      for (std::size_t k = 0; k < nk; ++k) {
        types.push_back(kBytea);
        values += ",$" + std::to_string(types.size()) + "::bytea";
      }
      values += ")";
    }
    return "UPDATE " + table_ + " AS t SET " + keys_set + " FROM (VALUES " + values + ") AS v(recno" + keys_as +
           ") WHERE t.recno=v.recno";
  };
  std::vector<Oid> full_types;
  set_sql(upd, update_sql(kRowsPerUpdate, full_types), full_types);
  Params changed;
  std::size_t pending = 0;
  auto flush = [&]() {
    if (pending == 0) return Status::Ok();
    Status f;
    if (pending == kRowsPerUpdate) {
      f = conn_->run(upd, changed);
    } else {
      std::vector<Oid> types;
      const std::string sql = update_sql(pending, types);
      f = conn_->once(sql, types, changed);
    }
    changed = Params();
    pending = 0;
    return f;
  };
  std::string rec(layout_.length, ' ');
  auto* bytes = reinterpret_cast<unsigned char*>(rec.data());
  const int first_key = 2 + static_cast<int>(rows_.fields().size());
  for (int64_t last = INT64_MIN; s.ok() && nk > 0 && !trusted;) {
    Rows rows;
    rows.rows_ = &rows_;
    Params p;
    p.int8(last);
    s = conn_->run(sel, p, &rows.result_);
    for (int i = 0; s.ok() && i < rows.size(); ++i) {
      last = rows.recno(i);
      clear_record(layout_, bytes, 0);
      rows.read(i, bytes);
      std::vector<std::optional<std::string>> keys(nk);
      bool differs = false;
      for (std::size_t k = 0; k < nk; ++k) {
        keys[k] = codec_.column_value(static_cast<int>(k), bytes, last);
        const int col = first_key + static_cast<int>(k);
        const bool stored = !rows.result_.null(i, col);
        differs = differs || stored != keys[k].has_value() || (stored && rows.result_.bytes(i, col) != *keys[k]);
      }
      if (!differs) continue;
      changed.int8(last);
      for (const auto& v : keys) changed.bytes_or_null(v);
      if (++pending == kRowsPerUpdate) s = flush();
    }
    if (s.ok()) s = flush();
    if (rows.size() < 4096) break;
  }
  // A unique key that holds a value twice (rows written by another program) keeps the first
  // record in it; the later ones stay in the file and in the other keys.
  for (std::size_t k = 0; s.ok() && k < nk; ++k) {
    const std::string col = key_col(static_cast<int>(k));
    s = conn_->exec("SAVEPOINT tm_index; " + index_sql(layout_, k, table_, col));
    if (s.code == DUPLICATE_KEY && layout_.keys[k].unique()) {
      s = conn_->exec("ROLLBACK TO SAVEPOINT tm_index");
      if (s.ok())
        s = conn_->exec("UPDATE " + table_ + " SET " + col + "=NULL WHERE recno IN (SELECT recno FROM (SELECT recno, "
                        "row_number() OVER (PARTITION BY " + col + " ORDER BY recno) AS n FROM " + table_ + " WHERE " + col +
                        " IS NOT NULL) d WHERE n>1)");
      if (s.ok()) s = conn_->exec(index_sql(layout_, k, table_, col));
    }
    if (s.ok()) s = conn_->exec("RELEASE SAVEPOINT tm_index");
    if (s.ok())
      s = conn_->exec("UPDATE " + counters_ + " SET value=(SELECT count(" + col + ") FROM " + table_ + ") WHERE file='" +
                      table_name_ + "' AND name='" + layout_.keys[k].name + "'");
  }
  if (s.ok())
    s = conn_->exec("UPDATE " + counters_ + " SET value=GREATEST(value, (SELECT coalesce(max(recno), 0) FROM " + table_ +
                    ")) WHERE file='" + table_name_ + "' AND name='#LASTRECNO'");
  if (s.ok()) s = conn_->exec(trigger_sql(schema_, table_, layout_.name));
  if (s.ok()) s = conn_->exec("UPDATE " + counters_ + " SET value=0 WHERE file='" + table_name_ + "' AND name='#STALE'");
  return s;
}

// ---------------------------------------------------------------------------------------------
// Repair: the damaged table is kept under another name (its key indexes and trigger, which are
// derived, go with it renamed or dropped), a fresh table takes its place, and every row that
// reads is carried into it by the row codec's rule, under its record number; the notes stay with
// the file. One transaction: killed at any moment, the shop has the damaged file or the fresh one.

Status File::salvage(int& records, std::string& kept_as) {
  salvaged_ = 0;
  Status s = in_own_transaction(&File::salvage_table);
  records = s.ok() ? salvaged_ : 0;
  kept_as = s.ok() ? kept_as_ : "";
  return s;
}

Status File::salvage_table() {
  Result r;
  Params p;
  p.text(table_);
  Status s = conn_->once("SELECT to_regclass($1)::oid::int8", {kText}, p, &r);
  if (!s.ok()) return s;
  if (r.null(0, 0)) return Status::Error(FILE_NOT_FOUND);
  const int64_t oid = r.integer(0, 0);
  // The kept table's name: the file's, the time, and a number where that is taken.
  Result t;
  s = conn_->once("SELECT to_char(now(), 'YYYYMMDD_HH24MISS')", {}, Params(), &t);
  if (!s.ok()) return s;
  kept_as_ = table_name_ + "_damaged_" + std::string(t.bytes(0, 0));
  for (int i = 2;; ++i) {
    Result e;
    Params ep;
    ep.text(schema_ + "." + conn_->quote(kept_as_));
    s = conn_->once("SELECT to_regclass($1) IS NULL", {kText}, ep, &e);
    if (!s.ok()) return s;
    if (e.integer(0, 0)) break;
    kept_as_ = table_name_ + "_damaged_" + std::string(t.bytes(0, 0)) + "_" + std::to_string(i);
  }
  const std::string kept = schema_ + "." + conn_->quote(kept_as_);
  s = conn_->exec("ALTER TABLE " + table_ + " RENAME TO " + conn_->quote(kept_as_));
  if (s.ok()) s = conn_->exec("DROP TRIGGER IF EXISTS " + sql_name(std::string(layout_.name) + "_WRITTEN") + " ON " + kept);
  for (std::size_t k = 0; s.ok() && k < layout_.keys.size(); ++k)
    s = conn_->exec("DROP INDEX IF EXISTS " + schema_ + "." + sql_name(std::string(layout_.name) + "_" + layout_.keys[k].name));
  // The columns the damaged table still has; a missing one reads as blank or zero.
  std::set<std::string, std::less<>> cols;
  if (s.ok()) s = table_columns(*conn_, oid, cols);
  if (!s.ok()) return s;
  auto has = [&](const std::string& c) { return cols.count(c) > 0; };
  const bool numbered = has("recno");
  if (numbered) s = conn_->exec("ALTER TABLE " + kept + " ALTER COLUMN recno DROP DEFAULT");
  // The file starts again: its layout mark and counts go, its notes stay.
  if (s.ok())
    s = conn_->exec("DELETE FROM " + counters_ + " WHERE file='" + table_name_ + "' AND name NOT LIKE '@%'");
  if (s.ok()) s = conn_->exec("DELETE FROM " + layout_table_ + " WHERE file='" + table_name_ + "'");
  if (s.ok()) s = create_table();
  if (!s.ok()) return s;
  std::string sel = numbered ? "recno" : "row_number() OVER ()";
  sel += ", NULL::bytea";
  for (const FieldInfo* f : rows_.fields()) sel += has(lower(f->name)) ? ", " + sql_name(f->name) : ", NULL";
  Result rows_read;
  s = conn_->once("SELECT " + sel + " FROM " + kept + (numbered ? " WHERE recno BETWEEN 1 AND 2147483647 ORDER BY recno" : ""),
                  {}, Params(), &rows_read);
  if (!s.ok()) return s;
  Rows rows;
  rows.result_ = std::move(rows_read);
  rows.rows_ = &rows_;
  Statement ins;
  std::vector<Oid> types{kInt8};
  const auto [ins_cols, ins_vals] = insert_parts("$1", types, false, "");
  set_sql(ins, "INSERT INTO " + table_ + "(" + ins_cols + ") VALUES(" + ins_vals + ") ON CONFLICT DO NOTHING RETURNING recno",
          types);
  std::string rec(layout_.length, ' ');
  auto* bytes = reinterpret_cast<unsigned char*>(rec.data());
  for (int i = 0; s.ok() && i < rows.size(); ++i) {
    clear_record(layout_, bytes, 0);
    rows.read(i, bytes);
    Params ip;
    ip.int8(rows.recno(i));
    std::string scratch;
    for (const FieldInfo* f : rows_.fields()) ip.value(field_value(*f, bytes, scratch));
    Result done;
    s = conn_->run(ins, ip, &done);
    if (s.ok()) salvaged_ += done.rows();
  }
  if (s.ok()) s = rebuild_keys();
  return s;
}

}  // namespace tillmora::pg
