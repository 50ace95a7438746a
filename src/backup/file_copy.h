// Copying and checking whole files for the backup program: a copy by the kernel where it can
// (copy_file_range), data made durable with fsync, and SHA-256 sums from OpenSSL.
// Touches only the files it is given.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tillmora::backup {

// Told as a copy goes on: the bytes of `to` written so far, and whether it is whole. Called once
// with 0 when `to` has been made, before any byte is copied.
using CopyAdvance = std::function<void(int64_t copied, bool done)>;

// Copies the whole of the file open at `from` (read from offset 0, the descriptor's position
// untouched) into a new file `to` (replaced when it exists). The copy is not yet synced. False,
// with the reason in `why`, on any failure; a partial copy is removed.
bool copy_open_file(int from, const std::string& to, int64_t& size, std::string& why, const CopyAdvance& advance = {});
// The same for a file named by its path.
bool copy_file(const std::string& from, const std::string& to, int64_t& size, std::string& why);

// fsync of a file or a directory; false with the reason.
bool sync_path(const std::string& path, std::string& why);

// A SHA-256 computed piece by piece.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  bool update(const void* data, std::size_t n);
  // 64 lower-case hex digits; "" when the library failed.
  std::string hex();

 private:
  void* ctx_;
};

// Bytes as lower-case hex digits ("" for none), and back (false when `hex` is not such digits).
std::string hex_text(std::string_view bytes);
bool hex_bytes(std::string_view hex, std::string& bytes);

// The SHA-256 of a file as 64 lower-case hex digits, "" (with the reason) when it cannot be read.
std::string sha256_of(const std::string& path, std::string& why);

// "2026-12-25 09:12:40" and "20261225-091240" of the local time `t`.
std::string time_text(long t);
std::string time_stamp(long t);

// "12.3 MB", "980 KB", "512 B".
std::string size_text(int64_t bytes);

}  // namespace tillmora::backup
