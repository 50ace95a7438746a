#include "files/pg_connection.h"

#include <unistd.h>

#include <cstring>
#include <map>

namespace tillmora::pg {

// ---------------------------------------------------------------------------------------------
// Parameters and results in binary form (network byte order).

static std::string be(uint64_t v, int bytes) {
  std::string out(static_cast<std::size_t>(bytes), '\0');
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) out[static_cast<std::size_t>(i)] = static_cast<char>(v & 0xFF);
  return out;
}

Params& Params::add(std::string v) {
  store_.push_back(std::move(v));
  values_.push_back(store_.back().data());
  lengths_.push_back(static_cast<int>(store_.back().size()));
  formats_.push_back(1);
  return *this;
}
Params& Params::null() {
  values_.push_back(nullptr);
  lengths_.push_back(0);
  formats_.push_back(1);
  return *this;
}
Params& Params::int4(int32_t v) { return add(be(static_cast<uint32_t>(v), 4)); }
Params& Params::int8(int64_t v) { return add(be(static_cast<uint64_t>(v), 8)); }
Params& Params::float8(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return add(be(bits, 8));
}
Params& Params::text(std::string_view v) { return add(std::string(v)); }
Params& Params::words(const std::vector<std::string>& v) {
  std::string a = "{";
  for (const std::string& w : v) a += (a.size() > 1 ? "," : "") + w;
  add(a + "}");
  formats_.back() = 0;
  return *this;
}
Params& Params::bytes(std::string_view v) { return add(std::string(v)); }
Params& Params::value(const SqlValue& v) {
  switch (v.type) {
    case SQLITE_INTEGER: return int8(v.integer);
    case SQLITE_FLOAT: return float8(v.real);
    case SQLITE_TEXT: return text(v.bytes);
    default: return null();
  }
}

static uint64_t from_be(std::string_view b) {
  uint64_t v = 0;
  for (unsigned char c : b) v = (v << 8) | c;
  return v;
}

int64_t Result::integer(int row, int col) const {
  const std::string_view b = bytes(row, col);
  switch (b.size()) {
    case 1: return static_cast<unsigned char>(b[0]);
    case 2: return static_cast<int16_t>(from_be(b));
    case 4: return PQftype(r_, col) == 26 ? static_cast<int64_t>(from_be(b)) : static_cast<int32_t>(from_be(b));
    case 8: return static_cast<int64_t>(from_be(b));
    default: return 0;
  }
}

SqlValue Result::value(int row, int col) const {
  SqlValue v;
  if (null(row, col)) return v;
  const std::string_view b = bytes(row, col);
  switch (PQftype(r_, col)) {
    case 20: case 21: case 23:  // int8, int2, int4
      v.type = SQLITE_INTEGER;
      v.integer = integer(row, col);
      break;
    case 700: {  // float4
      const uint32_t bits = static_cast<uint32_t>(from_be(b));
      float f;
      std::memcpy(&f, &bits, 4);
      v.type = SQLITE_FLOAT;
      v.real = f;
      break;
    }
    case 701: {  // float8
      const uint64_t bits = from_be(b);
      v.type = SQLITE_FLOAT;
      std::memcpy(&v.real, &bits, 8);
      break;
    }
    case 25: case 1043: case 1042: case 19:  // text, varchar, char, name
      v.type = SQLITE_TEXT;
      v.bytes = b;
      break;
    default: break;  // no value of any field: reads as NULL does
  }
  return v;
}

// ---------------------------------------------------------------------------------------------
// Errors.

Status status_of(const char* sqlstate, std::string_view message) {
  const std::string code = sqlstate ? sqlstate : "";
  std::string first(message.substr(0, message.find('\n')));
  if (code == "23505") return Status::Error(DUPLICATE_KEY);
  if (code == "42P01" || code == "42703" || code == "3F000") return Status::Error(INVALID_DATA_FILE);
  if (code == "53100") return Status::Error(DISK_FULL);
  if (code == "42501") return Status::Error(ACCESS_DENIED);
  if (code == "55P03" || code == "40001" || code == "40P01") return Status::Error(FILE_BUSY);
  if (code.empty() || code.compare(0, 2, "08") == 0 || code.compare(0, 3, "57P") == 0)
    return Status::Error(FILE_SYSTEM_ERROR, "DATABASE NOT AVAILABLE: " + first);
  return Status::Error(FILE_SYSTEM_ERROR, "DATABASE ERROR: " + first);
}

Status Connection::error(PGresult* r) {
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  const char* msg = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  return status_of(state, msg ? msg : PQerrorMessage(conn_));
}

// ---------------------------------------------------------------------------------------------
// Connections.

namespace {
// Never destroyed: files closed by static destructors at exit still find their connection.
auto& g_connections = *new std::map<std::string, std::unique_ptr<Connection>>;
uint64_t g_generations = 0;  // every connection opened in this process has a generation of its own
void ignore_notice(void*, const char*) {}
// The layer's own session: its writes do not mark the keys stale (see the tables' trigger), a
// write waits for another station's write transaction about as long as on the files, and texts
// travel as UTF-8 whatever the database's own encoding.
constexpr const char* kSessionSetup =
    "SET tillmora.layer = 'on'; SET lock_timeout = '120s'; SET client_min_messages = warning; "
    "SET client_encoding = 'UTF8'";
}  // namespace

Status Connection::get(const std::string& conninfo, Connection*& out) {
  auto& c = g_connections[conninfo];
  if (!c) {
    c.reset(new Connection());
    c->conninfo_ = conninfo;
  }
  Status s = c->usable();
  out = s.ok() ? c.get() : nullptr;
  return s;
}

Connection::~Connection() {
  // Only the process that opened it ends it: a forked station's copy belongs to its parent.
  if (conn_ && pid_ == getpid()) PQfinish(conn_);
}

Status Connection::open() {
  const char* keys[] = {"dbname", "application_name", nullptr};
  const char* values[] = {conninfo_.c_str(), "tillmora", nullptr};
  conn_ = PQconnectdbParams(keys, values, 1);
  pid_ = getpid();
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    std::string msg = conn_ ? PQerrorMessage(conn_) : "out of memory";
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    return Status::Error(FILE_SYSTEM_ERROR, "DATABASE NOT AVAILABLE: " + msg.substr(0, msg.find('\n')));
  }
  PQsetNoticeProcessor(conn_, ignore_notice, nullptr);
  generation_ = ++g_generations;
  Status s = exec(kSessionSetup);
  if (!s.ok()) {
    PQfinish(conn_);
    conn_ = nullptr;
  }
  return s;
}

Status Connection::usable() {
  if (conn_ && pid_ != getpid()) {
    // Inherited from the parent station: its socket is the parent's session. This process
    // closes its copy of the descriptor without a word to the server and opens its own.
    ::close(PQsocket(conn_));
    conn_ = nullptr;
  }
  if (conn_ && PQstatus(conn_) == CONNECTION_BAD) {
    PQfinish(conn_);
    conn_ = nullptr;
  }
  if (conn_) return Status::Ok();
  return open();
}

// A statement outside a transaction that fails because the server went away runs once more on
// a new connection (a transaction's statements do not: the transaction is lost with it).
Status Connection::retried(const std::function<Status()>& attempt, bool again) {
  Status s = usable();
  if (!s.ok()) return s;
  const bool idle = PQtransactionStatus(conn_) == PQTRANS_IDLE;
  s = attempt();
  if (s.ok() || !again || !idle || PQstatus(conn_) != CONNECTION_BAD) return s;
  Status reopened = usable();
  return reopened.ok() ? attempt() : reopened;
}

Status Connection::run(Statement& st, const Params& p, Result* rows, bool again) {
  return retried([&] { return run_once(st, p, rows); }, again);
}

Status Connection::prepared(Statement& st) {
  if (st.generation == generation_) return Status::Ok();
  if (st.name.empty()) st.name = "tm" + std::to_string(++statements_);
  Status s = outcome(PQprepare(conn_, st.name.c_str(), st.sql.c_str(), static_cast<int>(st.types.size()),
                               st.types.empty() ? nullptr : st.types.data()),
                     nullptr);
  if (s.ok()) st.generation = generation_;
  return s;
}

Status Connection::run_once(Statement& st, const Params& p, Result* rows) {
  Status s = prepared(st);
  if (!s.ok()) return s;
  return outcome(PQexecPrepared(conn_, st.name.c_str(), p.size(), p.values(), p.lengths(), p.formats(), 1), rows);
}

Status Connection::pipeline(const std::vector<Step>& given, bool begin, bool commit) {
  return retried([&] { return pipeline_once(given, begin, commit); });
}

Status Connection::pipeline_once(const std::vector<Step>& given, bool begin, bool commit) {
  Status s;
  const Params none;
  std::vector<Step> steps;
  if (begin) steps.push_back({&begin_, &none});
  steps.insert(steps.end(), given.begin(), given.end());
  if (commit) steps.push_back({&commit_, &none});
  for (const Step& x : steps) {
    s = prepared(*x.statement);
    if (!s.ok()) return s;
  }
  if (PQenterPipelineMode(conn_) != 1) return error(nullptr);
  for (const Step& x : steps) {
    const Params& p = *x.params;
    if (PQsendQueryPrepared(conn_, x.statement->name.c_str(), p.size(), p.values(), p.lengths(), p.formats(), 1) != 1) {
      s = error(nullptr);
      break;
    }
  }
  const bool synced = PQpipelineSync(conn_) == 1;
  if (!synced && s.ok()) s = error(nullptr);
  // Each statement's result, then the end of its results; the sync's own result last.
  for (std::size_t i = 0; synced && i < steps.size(); ++i) {
    bool first = true;
    while (PGresult* r = PQgetResult(conn_)) {
      if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {  // nothing more came for the others
        PQclear(r);
        i = steps.size();
        break;
      }
      if (first) {
        Status one = outcome(r, steps[i].rows);
        if (s.ok()) s = one;
      } else {
        PQclear(r);
      }
      first = false;
    }
    if (first && PQstatus(conn_) == CONNECTION_BAD) {
      if (s.ok()) s = error(nullptr);
      break;
    }
  }
  if (synced && PQstatus(conn_) != CONNECTION_BAD) {
    // The sync's result, unless it came above.
    while (PGresult* r = PQgetResult(conn_)) {
      const bool done = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
      PQclear(r);
      if (done) break;
    }
  }
  PQexitPipelineMode(conn_);
  return s;
}

Status Connection::outcome(PGresult* raw, Result* rows) {
  Result r(raw);
  const ExecStatusType t = PQresultStatus(r.get());
  if (t != PGRES_COMMAND_OK && t != PGRES_TUPLES_OK) return error(r.get());
  if (rows) *rows = std::move(r);
  return Status::Ok();
}

Status Connection::once(const std::string& sql, const std::vector<Oid>& types, const Params& p, Result* rows) {
  return retried([&] {
    return outcome(PQexecParams(conn_, sql.c_str(), p.size(), types.empty() ? nullptr : types.data(), p.values(),
                                p.lengths(), p.formats(), 1),
                   rows);
  });
}

Status Connection::exec(const std::string& sql, bool again) {
  return retried([&] { return outcome(PQexec(conn_, sql.c_str()), nullptr); }, again);
}

bool Connection::in_transaction() {
  if (!conn_ || pid_ != getpid()) return false;
  const PGTransactionStatusType t = PQtransactionStatus(conn_);
  return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
}

bool Connection::transaction_failed() {
  return conn_ && pid_ == getpid() && PQtransactionStatus(conn_) == PQTRANS_INERROR;
}

// libpq's escaping (which knows the connection's encoding), or, without a connection, the same
// by doubling the quote character.
std::string Connection::escaped(std::string_view text, bool identifier) {
  if (usable().ok()) {
    char* q = identifier ? PQescapeIdentifier(conn_, text.data(), text.size()) : PQescapeLiteral(conn_, text.data(), text.size());
    if (q) {
      std::string out(q);
      PQfreemem(q);
      return out;
    }
  }
  const char mark = identifier ? '"' : '\'';
  std::string out(1, mark);
  for (char c : text) out += c == mark ? std::string(2, mark) : std::string(1, c);
  return out + mark;
}

std::string Connection::quote(std::string_view identifier) { return escaped(identifier, true); }
std::string Connection::literal(std::string_view text) { return escaped(text, false); }

}  // namespace tillmora::pg
