// A 9P2000 client on a Unix-domain socket.
//
// A connection carries one request at a time: calls from several threads are
// serialised, so a read that blocks (an acme event file, a chat stream) holds
// its connection until it returns. Give such reads a connection of their own.
// Every call waits together with a Context; a cancelled call is abandoned with
// Tflush, and when the server does not answer the flush in time the
// connection is closed and every later call fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/fd.h"
#include "ninep/dir.h"
#include "ninep/fcall.h"

namespace ninep {

struct DialOptions {
  // The msize proposed in Tversion; the server may lower it.
  std::uint32_t msize = 8192 + kIoHeaderSize;
  // Time allowed for connecting (not for later calls).
  base::Clock::duration dial_timeout = std::chrono::seconds(5);
};

namespace detail {
class Conn;
}

// An open file (a fid that has been opened). Reads and writes without an
// offset advance the file's own offset. Not for concurrent use by several
// threads; the destructor clunks the fid when Close was not called.
class File {
 public:
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  const Qid& qid() const { return qid_; }
  // The largest payload of one Tread or Twrite: iounit, capped by msize - 24.
  std::uint32_t chunk() const { return chunk_; }

  // One Tread of at most min(size, chunk()) bytes; 0 means end of file.
  [[nodiscard]] base::Result<std::size_t> Read(const base::Context& ctx, char* buf, std::size_t size);
  [[nodiscard]] base::Result<std::size_t> ReadAt(const base::Context& ctx, char* buf,
                                                 std::size_t size, std::uint64_t offset);
  // Reads until end of file in pieces of at most `piece` bytes. On a read
  // error the bytes read so far come back beside the error in `partial`.
  [[nodiscard]] base::Result<std::string> ReadAll(const base::Context& ctx, std::size_t piece = 8192,
                                                  std::string* partial = nullptr);
  // Writes all of `data` as consecutive Twrites of at most chunk() bytes. An
  // empty `data` is still sent as one Twrite of count 0 (acme deletes the
  // addressed text on it).
  [[nodiscard]] base::Status Write(const base::Context& ctx, std::string_view data);
  [[nodiscard]] base::Status WriteAt(const base::Context& ctx, std::string_view data,
                                     std::uint64_t offset);
  // The entries of an opened directory from the current offset to the end,
  // each Tread continuing where the previous one ended.
  [[nodiscard]] base::Result<std::vector<Dir>> ReadDir(const base::Context& ctx);
  [[nodiscard]] base::Result<Dir> Stat(const base::Context& ctx);
  // Clunks the fid; the fid is gone even when the server answers Rerror.
  [[nodiscard]] base::Status Close(const base::Context& ctx);

 private:
  friend class Client;
  File(std::shared_ptr<detail::Conn> conn, std::uint32_t fid, Qid qid, std::uint32_t chunk)
      : conn_(std::move(conn)), fid_(fid), qid_(qid), chunk_(chunk) {}
  std::shared_ptr<detail::Conn> conn_;
  std::uint32_t fid_;
  Qid qid_;
  std::uint32_t chunk_;
  std::uint64_t offset_ = 0;
  bool closed_ = false;
};

// A connection attached at the root of a server's tree. Safe for use by
// several threads (one request at a time).
class Client {
 public:
  // Connects to the socket at `path`, negotiates the version and msize and
  // attaches as `user` without authentication (afid NOFID, empty aname).
  [[nodiscard]] static base::Result<std::unique_ptr<Client>> Dial(const base::Context& ctx,
                                                                  const std::string& path,
                                                                  const std::string& user,
                                                                  const DialOptions& opts = {});
  // The same on a connected stream descriptor.
  [[nodiscard]] static base::Result<std::unique_ptr<Client>> Attach(const base::Context& ctx,
                                                                    base::UniqueFd fd,
                                                                    const std::string& user,
                                                                    const DialOptions& opts = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  std::uint32_t msize() const;

  // Walks to `path` ("a/b/c", relative to the root; empty is the root) and
  // opens it with `mode` (kORead, kOWrite, kORdwr, plus kOTrunc). A walk that
  // stops short is an error "file '<path>' not found".
  [[nodiscard]] base::Result<std::unique_ptr<File>> Open(const base::Context& ctx,
                                                         std::string_view path, std::uint8_t mode);
  [[nodiscard]] base::Result<Dir> Stat(const base::Context& ctx, std::string_view path);
  // Opens the directory at `path` and reads all its entries.
  [[nodiscard]] base::Result<std::vector<Dir>> ReadDir(const base::Context& ctx, std::string_view path);
  // Closes the connection; calls in flight and later calls fail.
  void Close();

 private:
  explicit Client(std::shared_ptr<detail::Conn> conn) : conn_(std::move(conn)) {}
  [[nodiscard]] base::Result<std::uint32_t> Walk(const base::Context& ctx, std::string_view path);
  std::shared_ptr<detail::Conn> conn_;
};

// Reads the whole file at `path` on `client` (opened OREAD, pieces of 8192
// bytes); a failed read returns the error and leaves what was read in `partial`.
[[nodiscard]] base::Result<std::string> ReadFile(const base::Context& ctx, Client& client,
                                                 std::string_view path,
                                                 std::string* partial = nullptr);
// Opens `path` OWRITE without truncation and writes all of `data` from offset 0.
[[nodiscard]] base::Status WriteFile(const base::Context& ctx, Client& client,
                                     std::string_view path, std::string_view data);

}  // namespace ninep
