/*
 * Turns Dir values into 9P stat entries and back. An entry opens with a 2-byte little-endian size
 * that does not count itself; DecodeDirs uses it to cut a directory read into entries, and
 * DecodeDir insists that it matches. A malformed entry makes the whole read fail, with no partial
 * list.
 */
#include "ninep/dir.h"

#include "ninep/wire.h"

namespace ninep {

base::Result<std::string> EncodeDir(const Dir& d) {
  wire::Writer w;
  w.U16(0);  // size, filled in below
  w.U16(d.type);
  w.U32(d.dev);
  w.QidField(d.qid);
  w.U32(d.mode);
  w.U32(d.atime);
  w.U32(d.mtime);
  w.U64(d.length);
  if (!(w.Str(d.name) && w.Str(d.uid) && w.Str(d.gid) && w.Str(d.muid))) {
    return base::Error("9p: string too long in stat entry");
  }
  std::string& out = w.bytes();
  // With four empty strings the entry is 49 bytes, so rest is 47, stored as 0x2F 0x00.
  std::size_t rest = out.size() - 2;
  if (rest > 0xFFFF) return base::Error("9p: stat entry too large");
  out[0] = static_cast<char>(rest & 0xFF);
  out[1] = static_cast<char>(rest >> 8);
  return std::move(out);
}

base::Result<Dir> DecodeDir(std::string_view entry) {
  wire::Reader r(entry);
  std::uint16_t rest = r.U16();
  // The ok test comes first, because for an entry under 2 bytes the subtraction would wrap.
  if (!r.ok() || rest != entry.size() - 2) {
    return base::Errorf("9p: stat entry size field does not match its {} bytes", entry.size());
  }
  Dir d;
  d.type = r.U16();
  d.dev = r.U32();
  d.qid = r.QidField();
  d.mode = r.U32();
  d.atime = r.U32();
  d.mtime = r.U32();
  d.length = r.U64();
  d.name = r.Str();
  d.uid = r.Str();
  d.gid = r.Str();
  d.muid = r.Str();
  if (!r.ok()) return base::Error("9p: stat entry runs past its end");
  if (r.left() != 0) return base::Errorf("9p: {} bytes left over after stat entry", r.left());
  return d;
}

base::Result<std::vector<Dir>> DecodeDirs(std::string_view data) {
  std::vector<Dir> dirs;
  while (!data.empty()) {
    if (data.size() < 2) return base::Error("9p: partial stat entry in directory read");
    // At least 2 even for a zero size field, so each round advances. The unsigned casts keep bytes
    // from 0x80 up from turning negative.
    std::size_t n = 2 + (static_cast<unsigned char>(data[0]) | static_cast<unsigned char>(data[1]) << 8);
    if (n > data.size()) return base::Error("9p: partial stat entry in directory read");
    auto d = DecodeDir(data.substr(0, n));
    if (!d) return std::move(d).error();
    dirs.push_back(std::move(*d));
    data.remove_prefix(n);
  }
  return dirs;
}

}  // namespace ninep
