/*
 * Converts between Fcall and the bytes of one 9P message. Encode and Decode each handle size, type
 * and tag themselves, then run the same Fields switch with an Encoder or a Decoder, so a change to
 * the layout there changes both directions. Overlong strings and input that ends early do not stop
 * that walk; they are remembered and tested after it. FrameLength is the step before Decode,
 * telling a stream reader how many bytes to collect.
 */
#include "ninep/fcall.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "ninep/wire.h"

namespace ninep {
namespace {

// Indexed by type minus Tversion, so the order must follow the enum: Rread is 117 and sits at
// index 17.
constexpr std::array<std::string_view, 28> kNames = {
    "Tversion", "Rversion", "Tauth",  "Rauth",   "Tattach", "Rattach", "Terror",
    "Rerror",   "Tflush",   "Rflush", "Twalk",   "Rwalk",   "Topen",   "Ropen",
    "Tcreate",  "Rcreate",  "Tread",  "Rread",   "Twrite",  "Rwrite",  "Tclunk",
    "Rclunk",   "Tremove",  "Rremove", "Tstat",  "Rstat",   "Twstat",  "Rwstat"};

// Accepts 100 to 127 except Terror (106), which has a number but is never sent in 9P.
bool Known(std::uint8_t t) {
  return t >= static_cast<std::uint8_t>(Type::kTversion) &&
         t <= static_cast<std::uint8_t>(Type::kRwstat) &&
         t != static_cast<std::uint8_t>(Type::kTerror);
}

// Writes the fields Fields names, from a message being encoded.
class Encoder {
 public:
  void Field(std::uint8_t v) { w_.U8(v); }
  void Field(std::uint16_t v) { w_.U16(v); }
  void Field(std::uint32_t v) { w_.U32(v); }
  void Field(std::uint64_t v) { w_.U64(v); }
  // Str is called before fits_ is looked at, so every string is tried and one failure sticks.
  void Field(const std::string& s) { fits_ = w_.Str(s) && fits_; }
  void Field(const Qid& q) { w_.QidField(q); }
  // A payload with a 4-byte count.
  void Data(const std::string& d) {
    w_.U32(static_cast<std::uint32_t>(d.size()));
    w_.Raw(d);
  }
  // A list with a 2-byte count, written only when it has at most
  // kMaxWalkElems items; its length either way.
  template <class T>
  std::size_t List(const std::vector<T>& items) {
    // A longer list leaves the message unfinished; Fields sees the returned length and fails, so
    // Encode never hands those bytes out.
    if (items.size() <= kMaxWalkElems) {
      w_.U16(static_cast<std::uint16_t>(items.size()));
      for (const T& item : items) Field(item);
    }
    return items.size();
  }

  wire::Writer& writer() { return w_; }
  // False once a string was too long for its 2-byte length.
  bool fits() const { return fits_; }

 private:
  wire::Writer w_;
  bool fits_ = true;
};

// Fills the fields Fields names, in a message being decoded.
class Decoder {
 public:
  explicit Decoder(wire::Reader& r) : r_(r) {}
  void Field(std::uint8_t& v) { v = r_.U8(); }
  void Field(std::uint16_t& v) { v = r_.U16(); }
  void Field(std::uint32_t& v) { v = r_.U32(); }
  void Field(std::uint64_t& v) { v = r_.U64(); }
  void Field(std::string& s) { s = r_.Str(); }
  void Field(Qid& q) { q = r_.QidField(); }
  // The count is read first and then sizes the payload. A count beyond the input shows up in the
  // reader's ok(), which Decode tests at the end.
  void Data(std::string& d) { d = r_.Bytes(r_.U32()); }
  // Reads the items only when the count is at most kMaxWalkElems; the count.
  template <class T>
  std::size_t List(std::vector<T>& items) {
    std::uint16_t n = r_.U16();
    if (n <= kMaxWalkElems) {
      // Stops once an item runs out of input, so a false count does not pile up empty items.
      for (std::uint16_t i = 0; i < n && r_.ok(); ++i) Field(items.emplace_back());
    }
    return n;
  }

 private:
  wire::Reader& r_;
};

// The fields of each message type after size, type and tag, in wire order:
// the one description Encode (with an Encoder and a const Fcall) and Decode
// (with a Decoder and the Fcall it fills) both walk.
template <class Codec, class Message>
base::Status Fields(Codec& c, Message& f) {
  switch (f.type) {
    case Type::kTversion:
    case Type::kRversion:
      c.Field(f.msize);
      c.Field(f.version);
      break;
    case Type::kTauth:
      c.Field(f.afid);
      c.Field(f.uname);
      c.Field(f.aname);
      break;
    case Type::kRauth:
    case Type::kRattach:
      c.Field(f.qid);
      break;
    case Type::kTattach:
      c.Field(f.fid);
      c.Field(f.afid);
      c.Field(f.uname);
      c.Field(f.aname);
      break;
    case Type::kRerror:
      c.Field(f.ename);
      break;
    case Type::kTflush:
      c.Field(f.oldtag);
      break;
    case Type::kTwalk:
      c.Field(f.fid);
      c.Field(f.newfid);
      if (std::size_t n = c.List(f.wname); n > kMaxWalkElems) {
        return base::Errorf("9p: walk of {} names (at most {})", n, kMaxWalkElems);
      }
      break;
    case Type::kRwalk:
      if (std::size_t n = c.List(f.wqid); n > kMaxWalkElems) {
        return base::Errorf("9p: walk reply of {} qids (at most {})", n, kMaxWalkElems);
      }
      break;
    case Type::kTopen:
      c.Field(f.fid);
      c.Field(f.mode);
      break;
    case Type::kRopen:
    case Type::kRcreate:
      c.Field(f.qid);
      c.Field(f.iounit);
      break;
    case Type::kTcreate:
      c.Field(f.fid);
      c.Field(f.name);
      c.Field(f.perm);
      c.Field(f.mode);
      break;
    case Type::kTread:
      c.Field(f.fid);
      c.Field(f.offset);
      c.Field(f.count);
      break;
    case Type::kRread:
      c.Data(f.data);
      break;
    case Type::kTwrite:
      c.Field(f.fid);
      c.Field(f.offset);
      c.Data(f.data);
      break;
    case Type::kRwrite:
      c.Field(f.count);
      break;
    case Type::kTclunk:
    case Type::kTremove:
    case Type::kTstat:
      c.Field(f.fid);
      break;
    case Type::kRstat:
      // Field puts a 2-byte length before the entry, which has its own size field inside: a
      // 49-byte entry goes out as 49, then 47, then the 47 bytes.
      c.Field(f.stat);
      break;
    case Type::kTwstat:
      c.Field(f.fid);
      c.Field(f.stat);
      break;
    case Type::kRflush:
    case Type::kRclunk:
    case Type::kRremove:
    case Type::kRwstat:
    // Neither direction gets here with Terror, as both reject it through Known first.
    case Type::kTerror:
      break;
  }
  return {};
}

}  // namespace

std::string_view TypeName(Type type) {
  // A type below 100 wraps to a huge unsigned index and so falls to "unknown".
  auto i = static_cast<std::size_t>(type) - static_cast<std::size_t>(Type::kTversion);
  return i < kNames.size() ? kNames[i] : "unknown";
}

base::Result<std::string> Encode(const Fcall& f) {
  if (!Known(static_cast<std::uint8_t>(f.type))) {
    return base::Errorf("9p: cannot encode message type {}", static_cast<int>(f.type));
  }
  Encoder e;
  // The explicit uint32_t picks the 4-byte overload; a plain 0 would be ambiguous.
  e.Field(std::uint32_t{0});  // size, filled in below
  e.Field(static_cast<std::uint8_t>(f.type));
  e.Field(f.tag);
  if (base::Status st = Fields(e, f); !st.ok()) return std::move(st).error();
  if (!e.fits()) return base::Errorf("9p: string too long in {}", TypeName(f.type));
  std::string& out = e.writer().bytes();
  if (out.size() > 0xFFFFFFFFu) return base::Errorf("9p: {} too large", TypeName(f.type));
  auto size = static_cast<std::uint32_t>(out.size());
  // Least significant byte first, and the size counts its own 4 bytes: a Tversion with "9P2000" is
  // 4+1+2+4+2+6 = 19, written as 0x13 0 0 0.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  return std::move(out);
}

base::Result<Fcall> Decode(std::string_view msg) {
  // Makes sure the header reads below have their 7 bytes, so r.ok() need not be tested until the
  // fields are done.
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
  Decoder d(r);
  if (base::Status st = Fields(d, f); !st.ok()) return std::move(st).error();
  if (!r.ok()) return base::Errorf("9p: {} runs past the end of the message", TypeName(f.type));
  if (r.left() != 0) {
    return base::Errorf("9p: {} bytes left over after {}", r.left(), TypeName(f.type));
  }
  return f;
}

base::Result<std::size_t> FrameLength(std::string_view buf, std::uint32_t max_size) {
  // 0 cannot be confused with a length, since every accepted size is at least 7; the caller reads
  // more and asks again.
  if (buf.size() < 4) return std::size_t{0};
  wire::Reader r(buf.substr(0, 4));
  std::uint32_t size = r.U32();
  if (size < kHeaderSize) return base::Errorf("9p: message size {} is below {}", size, kHeaderSize);
  // Checked as soon as 4 bytes are in, so an oversized message fails before its body is collected.
  if (size > max_size) return base::Errorf("9p: message size {} exceeds {}", size, max_size);
  return std::size_t{size};
}

}  // namespace ninep
