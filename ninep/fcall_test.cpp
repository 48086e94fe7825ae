/*
 * Checks the message codec, the directory-entry codec and the frame-length reader against bytes
 * written out by hand. Cases builds sample messages from Msg, and the first test sends each
 * through Encode and Decode, also comparing with Hex text where a row has it. A round trip alone
 * would miss a mistake made alike in both directions, which the fixed bytes catch. The remaining
 * tests break sizes, counts and types one at a time and expect an error result.
 */
#include "ninep/fcall.h"

#include <gtest/gtest.h>

#include <set>

#include "ninep/dir.h"

namespace ninep {
namespace {

// Reads two digits per byte and skips spaces between bytes, so "0600 39" gives the bytes 06, 00
// and 39. A space inside a pair would shift the reading, and std::stoi throws on text that is not
// hex.
std::string Hex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return out;
}

// Leaves all fields but type and tag at their defaults. The round trip compares whole messages, so
// a field that the type does not carry must not hold a leftover value.
Fcall Msg(Type t, std::uint16_t tag) {
  Fcall f;
  f.type = t;
  f.tag = tag;
  return f;
}

const Qid kDirQid{kQtDir, 0, 0};
// The path has eight different bytes, so a swapped or dropped byte shows up in the round trip.
const Qid kFileQid{kQtFile, 7, 0x0102030405060708};

struct Case {
  const char* what;
  Fcall msg;
  const char* golden;  // hex, or nullptr where only the round trip is checked
};

// One f is reused throughout. It is rebuilt with Msg when the next message carries other fields,
// and only its type changes when the fields are the same, as from Tversion to Rversion.
std::vector<Case> Cases() {
  std::vector<Case> c;
  auto add = [&](const char* what, Fcall f, const char* golden = nullptr) {
    c.push_back({what, std::move(f), golden});
  };
  Fcall f = Msg(Type::kTversion, kNoTag);
  f.msize = 8192;
  f.version = "9P2000";
  // The size counts itself: 4 + 1 + 2 for the header, 4 for msize, 2 + 6 for the version, 19 in
  // all or 0x13. Numbers are little-endian, so 8192 (0x2000) is written 00200000.
  add("Tversion", f, "13000000 64 ffff 00200000 0600 395032303030");
  f.type = Type::kRversion;
  add("Rversion", f);
  f = Msg(Type::kTauth, 1);
  f.afid = 5;
  f.uname = "glenda";
  add("Tauth", f);
  f = Msg(Type::kRauth, 1);
  f.qid = kFileQid;
  add("Rauth", f);
  f = Msg(Type::kTattach, 0);
  f.fid = 0;
  f.afid = kNoFid;
  f.uname = "glenda";
  add("Tattach", f, "19000000 68 0000 00000000 ffffffff 0600 676c656e6461 0000");
  f = Msg(Type::kRattach, 0);
  f.qid = kDirQid;
  add("Rattach", f, "14000000 69 0000 80 00000000 0000000000000000");
  f = Msg(Type::kRerror, 2);
  f.ename = "deleted window";
  add("Rerror", f, "17000000 6b 0200 0e00 64656c657465642077696e646f77");
  f = Msg(Type::kTflush, 3);
  f.oldtag = 2;
  add("Tflush", f, "09000000 6c 0300 0200");
  add("Rflush", Msg(Type::kRflush, 3), "07000000 6d 0300");
  f = Msg(Type::kTwalk, 1);
  f.fid = 0;
  f.newfid = 1;
  f.wname = {"new", "ctl"};
  // Each name has its own 2-byte length after the 2-byte count: 7 + 4 + 4 + 2 + 5 + 5 = 27, or
  // 0x1b.
  add("Twalk", f, "1b000000 6e 0100 00000000 01000000 0200 0300 6e6577 0300 63746c");
  // Sixteen is the largest count accepted; EncodeRefuses tries 17.
  f.wname.assign(16, "x");
  add("Twalk of 16 names", f);
  f.wname.clear();
  add("Twalk clone", f);
  f = Msg(Type::kRwalk, 1);
  f.wqid = {kDirQid, kFileQid};
  add("Rwalk", f);
  f.wqid.clear();
  add("Rwalk of no qids", f, "09000000 6f 0100 0000");
  f = Msg(Type::kTopen, 1);
  f.fid = 1;
  f.mode = kORdwr;
  add("Topen", f, "0c000000 70 0100 01000000 02");
  f = Msg(Type::kRopen, 1);
  f.qid = kDirQid;
  f.iounit = 8168;
  // A qid takes 13 bytes (type 1, version 4, path 8), so the size is 7 + 13 + 4 = 24, or 0x18.
  add("Ropen", f, "18000000 71 0100 80 00000000 0000000000000000 e81f0000");
  f = Msg(Type::kTcreate, 1);
  f.fid = 1;
  f.name = "f";
  f.perm = 0644;
  f.mode = kOWrite;
  add("Tcreate", f);
  f = Msg(Type::kRcreate, 1);
  f.qid = kFileQid;
  f.iounit = 1;
  add("Rcreate", f);
  f = Msg(Type::kTread, 2);
  f.fid = 1;
  f.count = 8168;
  add("Tread", f, "17000000 74 0200 01000000 0000000000000000 e81f0000");
  f = Msg(Type::kRread, 2);
  f.data = "hello";
  add("Rread", f, "10000000 75 0200 05000000 68656c6c6f");
  f.data.clear();
  add("Rread of no bytes", f, "0b000000 75 0200 00000000");
  f = Msg(Type::kTwrite, 2);
  f.fid = 1;
  f.offset = 0x10000;
  // The explicit length keeps the zero byte; built from the bare literal, the string would end
  // after "a".
  f.data = std::string("a\0b", 3);
  add("Twrite", f, "1a000000 76 0200 01000000 0000010000000000 03000000 610062");
  f.data.clear();
  add("Twrite of no bytes", f);
  f = Msg(Type::kRwrite, 2);
  f.count = 3;
  add("Rwrite", f);
  f = Msg(Type::kTclunk, 4);
  f.fid = 1;
  add("Tclunk", f, "0b000000 78 0400 01000000");
  add("Rclunk", Msg(Type::kRclunk, 4), "07000000 79 0400");
  f.type = Type::kTremove;
  add("Tremove", f);
  add("Rremove", Msg(Type::kRremove, 4));
  f.type = Type::kTstat;
  add("Tstat", f);
  Dir d;
  d.name = "ctl";
  d.uid = d.gid = d.muid = "glenda";
  f = Msg(Type::kRstat, 5);
  f.stat = *EncodeDir(d);
  add("Rstat", f);
  // The stat bytes set for Rstat stay in f, since Twstat carries the same entry after its fid.
  f.type = Type::kTwstat;
  f.fid = 9;
  add("Twstat", f);
  add("Rwstat", Msg(Type::kRwstat, 5));
  return c;
}

// Encoding is asserted before the result is dereferenced, so the first message that fails to
// encode or decode ends the whole loop.
TEST(Fcall, RoundTripAndGoldenBytes) {
  std::set<Type> seen;
  for (const auto& tc : Cases()) {
    auto bytes = Encode(tc.msg);
    ASSERT_TRUE(bytes.ok()) << tc.what << ": " << bytes.error().text();
    if (tc.golden) {
      EXPECT_EQ(*bytes, Hex(tc.golden)) << tc.what;
    }
    auto back = Decode(*bytes);
    ASSERT_TRUE(back.ok()) << tc.what << ": " << back.error().text();
    EXPECT_EQ(*back, tc.msg) << tc.what;
    seen.insert(tc.msg.type);
  }
  // Rows of the same type count once in the set: 14 request and reply pairs make 28, less Terror.
  // A new type without a row in Cases goes unnoticed unless this number is raised too.
  EXPECT_EQ(seen.size(), 27u);  // every type but Terror
}

// An entry starts with a size that leaves out its own 2 bytes, and the message puts another length
// before it that counts the whole entry. The fixed fields and four string lengths take 49 bytes,
// "ctl" 3 and three times "glenda" 18, which gives 70.
TEST(Fcall, RstatCarriesTheEntryWithItsOwnSize) {
  Dir d;
  d.name = "ctl";
  d.uid = d.gid = d.muid = "glenda";
  auto entry = EncodeDir(d);
  ASSERT_TRUE(entry.ok());
  ASSERT_EQ(entry->size(), 70u);
  EXPECT_EQ(entry->substr(0, 2), Hex("4400"));
  Fcall f = Msg(Type::kRstat, 1);
  f.stat = *entry;
  auto bytes = Encode(f);
  EXPECT_EQ(bytes->substr(7, 4), Hex("4600 4400"));  // n = 70, then size' = 68
  EXPECT_EQ(*DecodeDir(*entry), d);
}

// Covers one name too many in a walk, a type that exists only as a number, and a text of 70000
// bytes, above the 65535 that a 2-byte length can hold.
TEST(Fcall, EncodeRefuses) {
  Fcall walk = Msg(Type::kTwalk, 1);
  walk.wname.assign(17, "x");
  EXPECT_FALSE(Encode(walk).ok());
  EXPECT_FALSE(Encode(Msg(Type::kTerror, 1)).ok());
  Fcall err = Msg(Type::kRerror, 1);
  err.ename.assign(70000, 'e');
  EXPECT_FALSE(Encode(err).ok());
}

// Most rows carry a correct frame size, so the body has to be the reason for refusal. For example,
// the Rerror row is 0x0b = 11 bytes long as stated, but its text claims 5 bytes where 2 follow.
TEST(Fcall, DecodeRejectsMalformedInput) {
  struct Bad {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"shorter than a header", Hex("07000000 6d")},
      {"size below 7", Hex("06000000 6d 0000")},
      {"size larger than the bytes", Hex("08000000 6d 0000")},
      {"size smaller than the bytes", Hex("07000000 6d 0000 00")},
      {"trailing bytes", Hex("08000000 6d 0000 00")},
      {"unknown type", Hex("07000000 c8 0000")},
      {"Terror", Hex("07000000 6a 0000")},
      {"type below the range", Hex("07000000 63 0000")},
      {"string past the end", Hex("0b000000 6b 0000 0500 6162")},
      {"fixed field past the end", Hex("09000000 78 0000 0100")},
      {"walk of 17 names", Hex("11000000 6e 0000 00000000 01000000 1100")},
      {"walk reply of 17 qids", Hex("09000000 6f 0000 1100")},
      {"read count past the end", Hex("0b000000 75 0000 ffffffff")},
      {"write count past the end", Hex("17000000 76 0000 00000000 0000000000000000 01000000")},
      {"stat past the end", Hex("0b000000 7d 0000 0400 0000")},
  };
  for (const auto& tc : cases) {
    EXPECT_FALSE(Decode(tc.bytes).ok()) << tc.what;
  }
}

TEST(Fcall, FrameLength) {
  // Zero means that the 4 size bytes have not all arrived, which is not an error; a caller can
  // wait for more input.
  EXPECT_EQ(*FrameLength("", 8192), 0u);
  EXPECT_EQ(*FrameLength(Hex("0700"), 8192), 0u);
  EXPECT_EQ(*FrameLength(Hex("07000000"), 8192), 7u);
  EXPECT_FALSE(FrameLength(Hex("06000000"), 8192).ok());
  // 0x2001 is 8193, one above the limit passed in; the 6 before it is below the 7 bytes of a bare
  // header.
  EXPECT_FALSE(FrameLength(Hex("01200000"), 8192).ok());
}

TEST(Dir, DecodeDirsRejectsPartialEntries) {
  Dir d;
  d.name = "x";
  auto e = *EncodeDir(d);
  auto two = DecodeDirs(e + e);
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two->size(), 2u);
  // One extra byte cannot even hold the next entry's 2-byte size, while ten hold the size but not
  // the entry it announces.
  EXPECT_FALSE(DecodeDirs(e + e.substr(0, 1)).ok());
  EXPECT_FALSE(DecodeDirs(e + e.substr(0, 10)).ok());
  std::string bad = e;
  bad[0] = static_cast<char>(bad[0] + 1);  // claims one byte more than there is
  EXPECT_FALSE(DecodeDirs(bad).ok());
  std::string strings_past = e;
  // Offset 41 follows the size (2), type (2), dev (4), qid (13), mode, atime and mtime (12) and
  // length (8). It is the low byte of the name's length, and 'z' makes that 122 in an entry of 50
  // bytes.
  strings_past[41] = 'z';  // the name's length now runs past the entry
  EXPECT_FALSE(DecodeDir(strings_past).ok());
}

}  // namespace
}  // namespace ninep
