#include "ninep/fcall.h"

#include <array>

#include "ninep/wire.h"

namespace ninep {
namespace {

constexpr std::array<std::string_view, 28> kNames = {
    "Tversion", "Rversion", "Tauth",  "Rauth",   "Tattach", "Rattach", "Terror",
    "Rerror",   "Tflush",   "Rflush", "Twalk",   "Rwalk",   "Topen",   "Ropen",
    "Tcreate",  "Rcreate",  "Tread",  "Rread",   "Twrite",  "Rwrite",  "Tclunk",
    "Rclunk",   "Tremove",  "Rremove", "Tstat",  "Rstat",   "Twstat",  "Rwstat"};

bool Known(std::uint8_t t) {
  return t >= static_cast<std::uint8_t>(Type::kTversion) &&
         t <= static_cast<std::uint8_t>(Type::kRwstat) &&
         t != static_cast<std::uint8_t>(Type::kTerror);
}

}  // namespace

std::string_view TypeName(Type type) {
  auto i = static_cast<std::size_t>(type) - static_cast<std::size_t>(Type::kTversion);
  return i < kNames.size() ? kNames[i] : "unknown";
}

base::Result<std::string> Encode(const Fcall& f) {
  if (!Known(static_cast<std::uint8_t>(f.type))) {
    return base::Errorf("9p: cannot encode message type {}", static_cast<int>(f.type));
  }
  wire::Writer w;
  w.U32(0);  // size, filled in below
  w.U8(static_cast<std::uint8_t>(f.type));
  w.U16(f.tag);
  bool ok = true;
  switch (f.type) {
    case Type::kTversion:
    case Type::kRversion:
      w.U32(f.msize);
      ok = w.Str(f.version);
      break;
    case Type::kTauth:
      w.U32(f.afid);
      ok = w.Str(f.uname) && w.Str(f.aname);
      break;
    case Type::kRauth:
    case Type::kRattach:
      w.QidField(f.qid);
      break;
    case Type::kTattach:
      w.U32(f.fid);
      w.U32(f.afid);
      ok = w.Str(f.uname) && w.Str(f.aname);
      break;
    case Type::kRerror:
      ok = w.Str(f.ename);
      break;
    case Type::kTflush:
      w.U16(f.oldtag);
      break;
    case Type::kTwalk:
      if (f.wname.size() > kMaxWalkElems) {
        return base::Errorf("9p: walk of {} names (at most {})", f.wname.size(), kMaxWalkElems);
      }
      w.U32(f.fid);
      w.U32(f.newfid);
      w.U16(static_cast<std::uint16_t>(f.wname.size()));
      for (const auto& n : f.wname) ok = ok && w.Str(n);
      break;
    case Type::kRwalk:
      if (f.wqid.size() > kMaxWalkElems) {
        return base::Errorf("9p: walk reply of {} qids (at most {})", f.wqid.size(), kMaxWalkElems);
      }
      w.U16(static_cast<std::uint16_t>(f.wqid.size()));
      for (const auto& q : f.wqid) w.QidField(q);
      break;
    case Type::kTopen:
      w.U32(f.fid);
      w.U8(f.mode);
      break;
    case Type::kRopen:
    case Type::kRcreate:
      w.QidField(f.qid);
      w.U32(f.iounit);
      break;
    case Type::kTcreate:
      w.U32(f.fid);
      ok = w.Str(f.name);
      w.U32(f.perm);
      w.U8(f.mode);
      break;
    case Type::kTread:
      w.U32(f.fid);
      w.U64(f.offset);
      w.U32(f.count);
      break;
    case Type::kRread:
      w.U32(static_cast<std::uint32_t>(f.data.size()));
      w.Raw(f.data);
      break;
    case Type::kTwrite:
      w.U32(f.fid);
      w.U64(f.offset);
      w.U32(static_cast<std::uint32_t>(f.data.size()));
      w.Raw(f.data);
      break;
    case Type::kRwrite:
      w.U32(f.count);
      break;
    case Type::kTclunk:
    case Type::kTremove:
    case Type::kTstat:
      w.U32(f.fid);
      break;
    case Type::kRstat:
      ok = w.Str(f.stat);
      break;
    case Type::kTwstat:
      w.U32(f.fid);
      ok = w.Str(f.stat);
      break;
    case Type::kRflush:
    case Type::kRclunk:
    case Type::kRremove:
    case Type::kRwstat:
    case Type::kTerror:
      break;
  }
  if (!ok) return base::Errorf("9p: string too long in {}", TypeName(f.type));
  std::string& out = w.bytes();
  if (out.size() > 0xFFFFFFFFu) return base::Errorf("9p: {} too large", TypeName(f.type));
  auto size = static_cast<std::uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  return std::move(out);
}

base::Result<Fcall> Decode(std::string_view msg) {
  if (msg.size() < kHeaderSize) return base::Errorf("9p: message of {} bytes is too short", msg.size());
  wire::Reader r(msg);
  std::uint32_t size = r.U32();
  if (size != msg.size()) {
    return base::Errorf("9p: size field {} does not match the {} bytes of the message", size,
                        msg.size());
  }
  std::uint8_t type = r.U8();
  if (!Known(type)) return base::Errorf("9p: unknown message type {}", type);
  Fcall f;
  f.type = static_cast<Type>(type);
  f.tag = r.U16();
  switch (f.type) {
    case Type::kTversion:
    case Type::kRversion:
      f.msize = r.U32();
      f.version = r.Str();
      break;
    case Type::kTauth:
      f.afid = r.U32();
      f.uname = r.Str();
      f.aname = r.Str();
      break;
    case Type::kRauth:
    case Type::kRattach:
      f.qid = r.QidField();
      break;
    case Type::kTattach:
      f.fid = r.U32();
      f.afid = r.U32();
      f.uname = r.Str();
      f.aname = r.Str();
      break;
    case Type::kRerror:
      f.ename = r.Str();
      break;
    case Type::kTflush:
      f.oldtag = r.U16();
      break;
    case Type::kTwalk: {
      f.fid = r.U32();
      f.newfid = r.U32();
      std::uint16_t n = r.U16();
      if (n > kMaxWalkElems) return base::Errorf("9p: walk of {} names (at most {})", n, kMaxWalkElems);
      for (std::uint16_t i = 0; i < n && r.ok(); ++i) f.wname.push_back(r.Str());
      break;
    }
    case Type::kRwalk: {
      std::uint16_t n = r.U16();
      if (n > kMaxWalkElems) return base::Errorf("9p: walk reply of {} qids (at most {})", n, kMaxWalkElems);
      for (std::uint16_t i = 0; i < n && r.ok(); ++i) f.wqid.push_back(r.QidField());
      break;
    }
    case Type::kTopen:
      f.fid = r.U32();
      f.mode = r.U8();
      break;
    case Type::kRopen:
    case Type::kRcreate:
      f.qid = r.QidField();
      f.iounit = r.U32();
      break;
    case Type::kTcreate:
      f.fid = r.U32();
      f.name = r.Str();
      f.perm = r.U32();
      f.mode = r.U8();
      break;
    case Type::kTread:
      f.fid = r.U32();
      f.offset = r.U64();
      f.count = r.U32();
      break;
    case Type::kRread:
      f.data = r.Bytes(r.U32());
      break;
    case Type::kTwrite:
      f.fid = r.U32();
      f.offset = r.U64();
      f.data = r.Bytes(r.U32());
      break;
    case Type::kRwrite:
      f.count = r.U32();
      break;
    case Type::kTclunk:
    case Type::kTremove:
    case Type::kTstat:
      f.fid = r.U32();
      break;
    case Type::kRstat:
      f.stat = r.Str();
      break;
    case Type::kTwstat:
      f.fid = r.U32();
      f.stat = r.Str();
      break;
    case Type::kRflush:
    case Type::kRclunk:
    case Type::kRremove:
    case Type::kRwstat:
    case Type::kTerror:
      break;
  }
  if (!r.ok()) return base::Errorf("9p: {} runs past the end of the message", TypeName(f.type));
  if (r.left() != 0) {
    return base::Errorf("9p: {} bytes left over after {}", r.left(), TypeName(f.type));
  }
  return f;
}

base::Result<std::size_t> FrameLength(std::string_view buf, std::uint32_t max_size) {
  if (buf.size() < 4) return std::size_t{0};
  wire::Reader r(buf.substr(0, 4));
  std::uint32_t size = r.U32();
  if (size < kHeaderSize) return base::Errorf("9p: message size {} is below {}", size, kHeaderSize);
  if (size > max_size) return base::Errorf("9p: message size {} exceeds {}", size, max_size);
  return std::size_t{size};
}

}  // namespace ninep
