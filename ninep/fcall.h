// The 9P2000 messages and their wire form, both directions: the client
// encodes T-messages and decodes R-messages, the test servers the reverse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace ninep {

inline constexpr std::uint16_t kNoTag = 0xFFFF;
inline constexpr std::uint32_t kNoFid = 0xFFFFFFFF;
inline constexpr std::size_t kMaxWalkElems = 16;
// Header allowance of Tread/Twrite: the payload of one message is msize - 24.
inline constexpr std::uint32_t kIoHeaderSize = 24;
// The smallest message: size[4] type[1] tag[2].
inline constexpr std::size_t kHeaderSize = 7;

// Open modes.
inline constexpr std::uint8_t kORead = 0;
inline constexpr std::uint8_t kOWrite = 1;
inline constexpr std::uint8_t kORdwr = 2;
inline constexpr std::uint8_t kOExec = 3;
inline constexpr std::uint8_t kOTrunc = 0x10;
inline constexpr std::uint8_t kOCexec = 0x20;
inline constexpr std::uint8_t kORclose = 0x40;

// Qid types and file mode bits.
inline constexpr std::uint8_t kQtDir = 0x80;
inline constexpr std::uint8_t kQtAppend = 0x40;
inline constexpr std::uint8_t kQtFile = 0x00;
inline constexpr std::uint32_t kDmDir = 0x80000000;
inline constexpr std::uint32_t kDmAppend = 0x40000000;

enum class Type : std::uint8_t {
  kTversion = 100, kRversion, kTauth, kRauth, kTattach, kRattach, kTerror, kRerror,
  kTflush, kRflush, kTwalk, kRwalk, kTopen, kRopen, kTcreate, kRcreate, kTread, kRread,
  kTwrite, kRwrite, kTclunk, kRclunk, kTremove, kRremove, kTstat, kRstat, kTwstat, kRwstat,
};

// "Tversion", "Rread", ...; "unknown" for other values.
std::string_view TypeName(Type type);

struct Qid {
  std::uint8_t type = 0;
  std::uint32_t vers = 0;
  std::uint64_t path = 0;
  friend bool operator==(const Qid&, const Qid&) = default;
};

// One message. Only the fields of `type` are encoded; the rest stay zero.
// Twrite and Rread carry their payload in `data` (its size is the count);
// Tread asks for `count` bytes. Rstat and Twstat carry one encoded stat
// entry, its own size field included, in `stat`.
struct Fcall {
  Type type = Type::kTversion;
  std::uint16_t tag = 0;
  std::uint32_t fid = 0;
  std::uint32_t afid = 0;
  std::uint32_t newfid = 0;
  std::uint32_t msize = 0;
  std::string version;
  std::string uname;
  std::string aname;
  Qid qid;
  std::string ename;
  std::uint16_t oldtag = 0;
  std::vector<std::string> wname;
  std::vector<Qid> wqid;
  std::uint8_t mode = 0;
  std::string name;
  std::uint32_t perm = 0;
  std::uint32_t iounit = 0;
  std::uint64_t offset = 0;
  std::uint32_t count = 0;
  std::string data;
  std::string stat;
  friend bool operator==(const Fcall&, const Fcall&) = default;
};

// The wire bytes of `f`. Fails for Terror, unknown types, strings longer
// than 65535 bytes and more than 16 walk names or qids.
[[nodiscard]] base::Result<std::string> Encode(const Fcall& f);

// Decodes exactly one whole message: its size field must equal msg.size()
// and its fields must use every byte.
[[nodiscard]] base::Result<Fcall> Decode(std::string_view msg);

// The length of the first message at the front of a byte stream: 0 while the
// size field itself is incomplete, an error when the size is below 7 or
// above `max_size`. The message is whole once buf.size() >= the result.
[[nodiscard]] base::Result<std::size_t> FrameLength(std::string_view buf, std::uint32_t max_size);

}  // namespace ninep
