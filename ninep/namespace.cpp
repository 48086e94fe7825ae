/*
 * Works out the name-space directory from the environment and refuses one that other users could
 * reach. NamespaceDir gathers the variables, NamespacePath turns them into a path without touching
 * the file system, and CheckNamespaceDir then examines what is there. Nothing is created, so a
 * missing directory is an error. PasswdUser stands apart and asks the passwd database first.
 */
#include "ninep/namespace.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace ninep {
namespace {

// Unset and empty both come back as empty text, since a std::string must not be built from null.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// ":0.0" -> ":0" and "localhost:10.0" -> "localhost:10", but ":0.1" stays.
std::string CanonicalDisplay(std::string display) {
  auto colon = display.rfind(':');
  if (colon != std::string::npos) {
    auto i = colon + 1;
    while (i < display.size() && std::isdigit(static_cast<unsigned char>(display[i]))) ++i;
    // The whole rest must equal ".0", so "host:1.0.0", with ".0.0" left after the digits, stays as
    // it is.
    if (display.compare(i, std::string::npos, ".0") == 0) display.erase(i);
  }
  // A slash would split the name into further directories below /tmp.
  for (char& c : display) {
    if (c == '/') c = '_';
  }
  return display;
}

}  // namespace

std::string NamespacePath(std::string_view ns, std::string_view user,
                          std::optional<std::string_view> display) {
  if (!ns.empty()) return std::string(ns);
  std::string d(display.value_or(":0.0"));
  return "/tmp/ns." + std::string(user) + "." + CanonicalDisplay(std::move(d));
}

base::Status CheckNamespaceDir(const std::string& dir) {
  struct stat st {};
  // stat follows symbolic links, so the owner and mode checked below are those of the target.
  if (::stat(dir.c_str(), &st) < 0) return base::ErrnoError("name space directory " + dir, errno);
  if (!S_ISDIR(st.st_mode)) return base::Errorf("name space {} is not a directory", dir);
  if (st.st_uid != ::getuid()) {
    return base::Errorf("bad name space dir {}: owned by uid {}, not by uid {}", dir, st.st_uid,
                        ::getuid());
  }
  // Any one group or other bit is enough: 0755 & 077 leaves 055 and fails, 0700 leaves 0.
  if ((st.st_mode & 077) != 0) {
    return base::Errorf("bad name space dir {}: mode {:o} is open to group or others", dir,
                        st.st_mode & 0777);
  }
  return base::Ok();
}

base::Result<std::string> NamespaceDir() {
  const char* display = std::getenv("DISPLAY");
  // An empty DISPLAY is passed as unset and so ends in ":0"; passed as empty text it would leave
  // nothing after the last dot.
  std::string dir = NamespacePath(Env("NAMESPACE"), Env("USER"),
                                  display && *display ? std::optional<std::string_view>(display) : std::nullopt);
  if (auto st = CheckNamespaceDir(dir); !st) return std::move(st).error();
  return dir;
}

std::string PasswdUser() {
  passwd pw{};
  passwd* found = nullptr;
  char buf[4096];
  // A user without an entry gives 0 with found null, so both are tested. The name lies in buf and
  // is copied into the returned string before buf goes away.
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  std::string user = Env("USER");
  return user.empty() ? "none" : user;
}

}  // namespace ninep
