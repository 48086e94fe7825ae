/*
 * A 9P client in which each operation is one or more Rpc calls on a shared connection. Attach
 * agrees on the version and message size and then binds the root fid; after that, Walk turns a
 * path into a new fid, Open makes it ready for I/O and a File owns it until it is clunked. A File
 * cuts its transfers to the chunk size fixed at open, and Read and Write advance an offset kept on
 * the client side. Fid numbers go back to the connection once they can be reused.
 */
#include "ninep/client.h"

#include <algorithm>
#include <cstring>

#include "base/quote.h"
#include "base/unix_socket.h"
#include "base/wait.h"
#include "ninep/conn.h"

namespace ninep {
namespace {

constexpr std::string_view kVersion = "9P2000";
// Room for the header of a Tread/Twrite plus at least one byte of payload.
constexpr std::uint32_t kMinMsize = kIoHeaderSize + 1;

// The path's elements without empty and "." ones.
std::vector<std::string> Elements(std::string_view path) {
  // "/a//./b/" gives "a" and "b", while ".." is kept as an element for the server to resolve.
  std::vector<std::string> out;
  while (!path.empty()) {
    auto slash = path.find('/');
    auto elem = path.substr(0, slash);
    if (!elem.empty() && elem != ".") out.emplace_back(elem);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

base::Context ClunkContext() {
  // A clunk on the way out must not hang on a dead server.
  static const base::Context bg = base::Context::Background();
  return bg;
}

}  // namespace

// --- File ---

File::~File() {
  if (!closed_) {
    auto [ctx, cancel] = base::WithTimeout(ClunkContext(), std::chrono::seconds(2));
    (void)Close(ctx);
    cancel();
  }
}

base::Result<std::size_t> File::ReadAt(const base::Context& ctx, char* buf, std::size_t size,
                                       std::uint64_t offset) {
  Fcall req;
  req.type = Type::kTread;
  req.fid = fid_;
  req.offset = offset;
  // One call asks for at most a chunk, so a result shorter than size does not mean the end of the
  // file; callers go on until they get 0.
  req.count = static_cast<std::uint32_t>(std::min<std::size_t>(size, chunk_));
  auto reply = conn_->Rpc(ctx, std::move(req));
  if (!reply) return std::move(reply).error();
  // The count comes from the server, so it is checked against the caller's buffer before the copy.
  if (reply->data.size() > size) return base::Error("9p: read returned more than asked");
  std::memcpy(buf, reply->data.data(), reply->data.size());
  return reply->data.size();
}

base::Result<std::size_t> File::Read(const base::Context& ctx, char* buf, std::size_t size) {
  auto n = ReadAt(ctx, buf, size, offset_);
  if (n) offset_ += *n;
  return n;
}

base::Result<std::string> File::ReadAll(const base::Context& ctx, std::size_t piece,
                                        std::string* partial) {
  std::string out;
  // At least one byte, because a read of zero bytes would return 0 and pass for the end of the
  // file.
  std::string buf(std::max<std::size_t>(piece, 1), '\0');
  for (;;) {
    auto n = Read(ctx, buf.data(), buf.size());
    if (!n) {
      // What arrived before the error goes to the caller who asked for it; otherwise it is
      // dropped.
      if (partial) *partial = std::move(out);
      return std::move(n).error();
    }
    if (*n == 0) return out;
    out.append(buf.data(), *n);
  }
}

base::Status File::WriteAt(const base::Context& ctx, std::string_view data, std::uint64_t offset) {
  // Lets empty data through the loop once, so that an empty write still sends one Twrite.
  bool first = true;
  while (first || !data.empty()) {
    first = false;
    auto piece = data.substr(0, chunk_);
    Fcall req;
    req.type = Type::kTwrite;
    req.fid = fid_;
    req.offset = offset;
    req.data = std::string(piece);
    auto reply = conn_->Rpc(ctx, std::move(req));
    if (!reply) return std::move(reply).error();
    // A partly accepted piece ends the write with an error instead of sending the rest. Earlier
    // pieces stay written.
    if (reply->count != piece.size()) {
      return base::Errorf("9p: short write: {} of {} bytes", reply->count, piece.size());
    }
    offset += piece.size();
    data.remove_prefix(piece.size());
  }
  return base::Ok();
}

base::Status File::Write(const base::Context& ctx, std::string_view data) {
  auto st = WriteAt(ctx, data, offset_);
  // The offset moves only when the whole write succeeded, so after a failure it still points at
  // the start of the data, even if some pieces reached the server.
  if (st) offset_ += data.size();
  return st;
}

base::Result<std::vector<Dir>> File::ReadDir(const base::Context& ctx) {
  std::vector<Dir> out;
  std::string buf(chunk_, '\0');
  for (;;) {
    auto n = Read(ctx, buf.data(), buf.size());
    if (!n) return std::move(n).error();
    if (*n == 0) return out;
    // Each read is decoded on its own with nothing carried over, which relies on the 9P rule that
    // a directory read returns whole entries.
    auto dirs = DecodeDirs(std::string_view(buf.data(), *n));
    if (!dirs) return std::move(dirs).error();
    for (auto& d : *dirs) out.push_back(std::move(d));
  }
}

base::Result<Dir> File::Stat(const base::Context& ctx) {
  Fcall req;
  req.type = Type::kTstat;
  req.fid = fid_;
  auto reply = conn_->Rpc(ctx, std::move(req));
  if (!reply) return std::move(reply).error();
  return DecodeDir(reply->stat);
}

base::Status File::Close(const base::Context& ctx) {
  if (closed_) return base::Ok();
  // Set before the call, so a failed clunk is not sent again by a second Close or by the
  // destructor.
  closed_ = true;
  Fcall req;
  req.type = Type::kTclunk;
  req.fid = fid_;
  auto reply = conn_->Rpc(ctx, std::move(req));
  // The fid is gone whatever the answer; reuse its number only once answered.
  if (reply || !reply.error().Is("9p: connection closed")) conn_->FreeFid(fid_);
  if (!reply) return std::move(reply).error();
  return base::Ok();
}

// --- Client ---

base::Result<std::unique_ptr<Client>> Client::Dial(const base::Context& ctx, const std::string& path,
                                                   const std::string& user,
                                                   const DialOptions& opts) {
  auto fd = base::DialUnix(ctx, path, opts.dial_timeout);
  if (!fd) return std::move(fd).error();
  return Attach(ctx, std::move(*fd), user, opts);
}

base::Result<std::unique_ptr<Client>> Client::Attach(const base::Context& ctx, base::UniqueFd fd,
                                                     const std::string& user,
                                                     const DialOptions& opts) {
  if (auto st = base::SetNonBlocking(fd.get()); !st) return std::move(st).error();
  auto conn = std::make_shared<detail::Conn>(std::move(fd), opts.msize);

  Fcall version;
  version.type = Type::kTversion;
  // The version exchange comes before any other request and carries the reserved tag, which the
  // reply must carry too.
  version.tag = kNoTag;
  version.msize = opts.msize;
  version.version = std::string(kVersion);
  auto rv = conn->Rpc(ctx, std::move(version));
  if (!rv) return base::Wrap("9p version", std::move(rv).error());
  if (rv->tag != kNoTag || rv->version != kVersion) {
    return base::Errorf("9p version: server speaks {}", base::Quote(rv->version));
  }
  // The server may lower the message size but not raise it, and what remains must hold an I/O
  // header and one byte; this also keeps the subtraction in Open from going below 1.
  if (rv->msize > opts.msize || rv->msize < kMinMsize) {
    return base::Errorf("9p version: server msize {} outside {}..{}", rv->msize, kMinMsize, opts.msize);
  }
  // Open derives its chunk size from this agreed value, not from the one proposed.
  conn->set_msize(rv->msize);

  Fcall attach;
  attach.type = Type::kTattach;
  attach.fid = conn->AllocFid();  // the root: fid 0
  attach.afid = kNoFid;
  attach.uname = user;
  auto ra = conn->Rpc(ctx, std::move(attach));
  if (!ra) return std::move(ra).error();
  return std::unique_ptr<Client>(new Client(std::move(conn)));
}

Client::~Client() = default;

std::uint32_t Client::msize() const { return conn_->msize(); }

void Client::Close() { conn_->Shutdown(); }

base::Result<std::uint32_t> Client::Walk(const base::Context& ctx, std::string_view path) {
  constexpr std::uint32_t kRoot = 0;
  auto elems = Elements(path);
  std::uint32_t newfid = conn_->AllocFid();
  std::size_t done = 0;
  auto clunk = [&] {
    Fcall req;
    req.type = Type::kTclunk;
    req.fid = newfid;
    auto r = conn_->Rpc(ctx.Done() ? ClunkContext() : ctx, std::move(req));
    if (r || !r.error().Is("9p: connection closed")) conn_->FreeFid(newfid);
  };
  // Runs once even when the path has no elements: a walk with no names makes newfid a second fid
  // for the root, so "/" can be opened like any other path.
  do {
    // A Twalk carries a limited number of names, so long paths go in steps: with a limit of 16, 20
    // elements go as 16 from the root and then 4 from newfid onto itself.
    std::size_t n = std::min(kMaxWalkElems, elems.size() - done);
    Fcall req;
    req.type = Type::kTwalk;
    req.fid = done == 0 ? kRoot : newfid;
    req.newfid = newfid;
    req.wname.assign(elems.begin() + done, elems.begin() + done + n);
    auto reply = conn_->Rpc(ctx, std::move(req));
    // A server may answer with fewer qids than names when a later element is missing. That is a
    // successful reply but a failed walk, in which newfid is left unchanged.
    bool whole = reply && reply->wqid.size() == n;
    if (!whole) {
      // newfid exists only once an earlier step walked it.
      if (done > 0) clunk();
      else conn_->FreeFid(newfid);
      if (!reply) return std::move(reply).error();
      return base::Errorf("file '{}' not found", path);
    }
    done += n;
  } while (done < elems.size());
  return newfid;
}

base::Result<std::unique_ptr<File>> Client::Open(const base::Context& ctx, std::string_view path,
                                                 std::uint8_t mode) {
  auto fid = Walk(ctx, path);
  if (!fid) return std::move(fid).error();
  Fcall req;
  req.type = Type::kTopen;
  req.fid = *fid;
  req.mode = mode;
  auto reply = conn_->Rpc(ctx, std::move(req));
  // The largest payload that fits in one message with its header. A nonzero iounit from the server
  // can only lower it; zero means the server states no preference.
  std::uint32_t max = conn_->msize() - kIoHeaderSize;
  std::uint32_t chunk = reply && reply->iounit != 0 ? std::min(reply->iounit, max) : max;
  // Even a failed open leaves a walked fid that the File clunks.
  std::unique_ptr<File> file(new File(conn_, *fid, reply ? reply->qid : Qid{}, chunk));
  if (!reply) return std::move(reply).error();
  return file;
}

base::Result<Dir> Client::Stat(const base::Context& ctx, std::string_view path) {
  auto fid = Walk(ctx, path);
  if (!fid) return std::move(fid).error();
  // A chunk of 0 is enough, since only Stat is called on this File. Its destructor clunks the
  // walked fid on return.
  File file(conn_, *fid, Qid{}, 0);
  return file.Stat(ctx);
}

base::Result<std::vector<Dir>> Client::ReadDir(const base::Context& ctx, std::string_view path) {
  auto file = Open(ctx, path, kORead);
  if (!file) return std::move(file).error();
  auto dirs = (*file)->ReadDir(ctx);
  (void)(*file)->Close(ctx);
  return dirs;
}

base::Result<std::string> ReadFile(const base::Context& ctx, Client& client, std::string_view path,
                                   std::string* partial) {
  auto file = client.Open(ctx, path, kORead);
  if (!file) return std::move(file).error();
  auto data = (*file)->ReadAll(ctx, 8192, partial);
  (void)(*file)->Close(ctx);
  return data;
}

base::Status WriteFile(const base::Context& ctx, Client& client, std::string_view path,
                       std::string_view data) {
  auto file = client.Open(ctx, path, kOWrite);
  if (!file) return std::move(file).error();
  auto st = (*file)->Write(ctx, data);
  // Closed even after a failed write, to release the fid. The write's error is reported first; a
  // failed close counts only when the write succeeded.
  auto closed = (*file)->Close(ctx);
  if (!st) return st;
  return closed;
}

}  // namespace ninep
