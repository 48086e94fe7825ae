// Little-endian field readers and writers shared by the message and stat
// codecs. Internal to ninep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ninep/fcall.h"

namespace ninep::wire {

class Writer {
 public:
  void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U16(std::uint16_t v) { Le(v, 2); }
  void U32(std::uint32_t v) { Le(v, 4); }
  void U64(std::uint64_t v) { Le(v, 8); }
  // False when the text does not fit a 2-byte length.
  [[nodiscard]] bool Str(std::string_view s) {
    if (s.size() > 0xFFFF) return false;
    U16(static_cast<std::uint16_t>(s.size()));
    out_.append(s);
    return true;
  }
  void QidField(const Qid& q) {
    U8(q.type);
    U32(q.vers);
    U64(q.path);
  }
  void Raw(std::string_view s) { out_.append(s); }
  std::string& bytes() { return out_; }

 private:
  void Le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  std::string out_;
};

// Every read checks the bounds first; after the first failure all reads fail
// and ok() stays false, so a decoder checks once at the end.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  std::uint8_t U8() { return static_cast<std::uint8_t>(Le(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Le(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Le(4)); }
  std::uint64_t U64() { return Le(8); }
  std::string Str() { return Bytes(U16()); }
  std::string Bytes(std::size_t n) {
    if (!ok_ || in_.size() - pos_ < n) {
      ok_ = false;
      return {};
    }
    std::string s(in_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  Qid QidField() {
    Qid q;
    q.type = U8();
    q.vers = U32();
    q.path = U64();
    return q;
  }
  bool ok() const { return ok_; }
  std::size_t left() const { return ok_ ? in_.size() - pos_ : 0; }

 private:
  std::uint64_t Le(int n) {
    if (!ok_ || in_.size() - pos_ < static_cast<std::size_t>(n)) {
      ok_ = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
      v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in_[pos_ + i])) << (8 * i);
    }
    pos_ += n;
    return v;
  }
  std::string_view in_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace ninep::wire
