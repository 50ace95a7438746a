/*
 * Copies, syncs and sums files through plain descriptors, and turns sums, times and sizes into
 * text. A copy runs in pieces through the kernel and falls back to reading and writing from the
 * offset reached. Its callback lets another thread read the copy while it grows. Failures come
 * back as false or "" with a reason built from errno.
 */
#include "backup/file_copy.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace tillmora::backup {
namespace {

// Reads errno, so call it straight after the failing call, before a close or unlink can change it.
std::string failed(const std::string& what) { return what + ": " + std::strerror(errno); }

// The rest of the copy by reading and writing, where the kernel cannot copy between the two.
bool copy_by_reading(int from, int to, off_t at, std::string& why, const std::string& name) {
  // Reads at explicit offsets but writes at the position of `to`, which the kernel copy has moved
  // along. If 8 MB were copied before the fallback, both sides go on at 8 MB.
  std::vector<char> buf(1 << 20);
  for (;;) {
    const ssize_t n = ::pread(from, buf.data(), buf.size(), at);
    if (n < 0) {
      why = failed("reading for " + name);
      return false;
    }
    if (n == 0) return true;
    // A write may take only part of the buffer, so the rest is offered again until all `n` bytes
    // are out.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buf.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        why = failed(name);
        return false;
      }
      done += w;
    }
    at += n;
  }
}

}  // namespace

bool copy_open_file(int from, const std::string& to, int64_t& size, std::string& why, const CopyAdvance& advance) {
  // Pieces small enough for whoever follows the copy to start early.
  constexpr std::size_t kPiece = 8 << 20;
  struct stat st {};
  if (::fstat(from, &st) != 0) {
    why = failed(to);
    return false;
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    why = failed(to);
    return false;
  }
  bool ok = true;
  off_t in_at = 0;
  if (advance) advance(0, false);
  while (ok && in_at < st.st_size) {
    // A file of 20 MB (counting 1024 * 1024 bytes) goes in pieces of 8, 8 and 4, with a call to
    // `advance` after each.
    const std::size_t piece = std::min(kPiece, static_cast<std::size_t>(st.st_size - in_at));
    // The call moves `in_at` itself and leaves the position of `from` alone; the null output
    // offset makes it write at, and move, the position of `out`.
    const ssize_t n = ::copy_file_range(from, &in_at, out, nullptr, piece, 0);
    if (n > 0) {
      if (advance) advance(in_at, false);
      continue;
    }
    if (n == 0) break;
    // These errors mean that the kernel cannot copy between this pair of files, not that the data
    // is bad.
    if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) {
      ok = copy_by_reading(from, out, in_at, why, to);
      // Ends the loop, since the fallback has copied the rest or failed.
      in_at = st.st_size;
    } else {
      why = failed(to);
      ok = false;
    }
  }
  // Some file systems report a failed write only at close. An earlier reason is kept.
  if (::close(out) != 0 && ok) {
    why = failed(to);
    ok = false;
  }
  if (!ok) ::unlink(to.c_str());
  size = st.st_size;
  // Told after a failure as well: a follower that waits for `done`, as the checksum threads of a
  // backup do, would otherwise never end.
  if (advance) advance(size, true);
  return ok;
}

bool copy_file(const std::string& from, const std::string& to, int64_t& size, std::string& why) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    why = failed(from);
    return false;
  }
  const bool ok = copy_open_file(in, to, size, why);
  ::close(in);
  return ok;
}

bool sync_path(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    // The reason is built before the close below, which could overwrite errno.
    why = failed(path);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

// A null context stands for a failed setup; update then returns false and hex returns "", so
// callers need no separate check.
Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (ctx_ && EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
    ctx_ = nullptr;
  }
}
Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

bool Sha256::update(const void* data, std::size_t n) {
  return ctx_ && EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, n) == 1;
}

// Finishes the computation, so call it once, after the last update.
std::string Sha256::hex() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!ctx_ || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), md, &len) != 1) return "";
  return hex_text(std::string_view(reinterpret_cast<const char*>(md), len));
}

std::string hex_text(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // A plain char may be negative, which would spoil the shift. Byte 0xAB is 171: 171 >> 4 is 10,
    // "a", and 171 & 15 is 11, "b".
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// Takes "ab" back to 10 * 16 + 11 = 171. Upper-case digits and odd lengths are refused, and ""
// gives no bytes and true. After a false result `bytes` may hold the part already decoded.
bool hex_bytes(std::string_view hex, std::string& bytes) {
  auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  bytes.clear();
  if (hex.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

std::string sha256_of(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = failed(path);
    return "";
  }
  Sha256 sum;
  std::vector<unsigned char> buf(1 << 20);
  bool ok = true;
  // A read of 0 is the end of the file, so an empty file gets the checksum of no bytes.
  for (ssize_t n; ok && (n = ::read(fd, buf.data(), buf.size())) != 0;) {
    if (n < 0) {
      why = failed(path);
      ok = false;
    } else {
      ok = sum.update(buf.data(), static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  std::string hex = ok ? sum.hex() : "";
  // Fills in a reason only when none is there, so a read error's own text survives; pass `why`
  // empty.
  if (hex.empty() && why.empty()) why = path + ": the checksum could not be computed";
  return hex;
}

// The longest text made here has 19 characters, well within the buffer.
static std::string format_time(long t, const char* format) {
  const std::time_t tt = t;
  std::tm tm{};
  localtime_r(&tt, &tm);
  char b[32];
  std::strftime(b, sizeof b, format, &tm);
  return b;
}

std::string time_text(long t) { return format_time(t, "%Y-%m-%d %H:%M:%S"); }
std::string time_stamp(long t) { return format_time(t, "%Y%m%d-%H%M%S"); }

// Units are decimal, and each larger one starts at ten of it: 9999 gives "9999 B", 10000 gives "10
// KB", 9999999 gives "9999 KB" (the rest is cut off) and 12345678 gives "12.3 MB".
std::string size_text(int64_t bytes) {
  char b[32];
  if (bytes >= 10 * 1000 * 1000)
    std::snprintf(b, sizeof b, "%.1f MB", static_cast<double>(bytes) / 1e6);
  else if (bytes >= 10 * 1000)
    std::snprintf(b, sizeof b, "%lld KB", static_cast<long long>(bytes / 1000));
  else
    std::snprintf(b, sizeof b, "%lld B", static_cast<long long>(bytes));
  return b;
}

}  // namespace tillmora::backup
