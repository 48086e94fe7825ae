/*
 * Reaches the agent's files over 9P on a Unix socket. Each operation takes the same path: the name
 * space gives the address, the address is dialled, and the socket is attached under the user's
 * name. The whole-file helpers drop their client on return, while StreamFile keeps it beside the
 * open file. Later errors go back to the caller, except in agentPath, which falls back to a
 * default path.
 */
#include "cmd/Pelko/agent_fs.h"

#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

#include "base/log.h"
#include "base/unix_socket.h"
#include "cmd/Pelko/process.h"
#include "ninep/namespace.h"

namespace pelko {
namespace {

constexpr auto kDialTimeout = std::chrono::seconds(5);
constexpr auto kClunkTimeout = std::chrono::seconds(1);

std::string sessionAgentDir(std::string_view sid) {
  return "session/" + std::string(sid) + "/agent";
}

}  // namespace

std::string getuser() {
  const char* user = std::getenv("USER");
  // An unset USER and an empty one are treated alike.
  return user != nullptr && *user != '\0' ? user : "none";
}

std::string agentAddress() {
  base::Result<std::string> ns = ninep::NamespaceDir();
  if (!ns) {
    base::LogLine(ns.error().text());
    fatal("cannot determine namespace; set $NAMESPACE");
  }
  return *ns + "/pelko";
}

std::unique_ptr<ninep::Client> dial9p() {
  const std::string address = agentAddress();
  const base::Context ctx = base::Context::Background();
  base::Result<base::UniqueFd> fd = base::DialUnix(ctx, address, kDialTimeout);
  // The lines below dereference the result, so they rely on fatal not returning.
  if (!fd) fatal(fmt::format("dial {}: {}", address, fd.error().text()));
  base::Result<std::unique_ptr<ninep::Client>> client =
      ninep::Client::Attach(ctx, std::move(*fd), getuser());
  if (!client) fatal(fmt::format("attach: {}", client.error().text()));
  return std::move(*client);
}

base::Result<std::string> read9p(std::string_view path) {
  std::unique_ptr<ninep::Client> conn = dial9p();
  return ninep::ReadFile(base::Context::Background(), *conn, path);
}

base::Status write9p(std::string_view path, std::string_view data) {
  std::unique_ptr<ninep::Client> conn = dial9p();
  return ninep::WriteFile(base::Context::Background(), *conn, path, data);
}

std::string agentPath(std::string_view sid) {
  const std::string dir = sessionAgentDir(sid);
  std::unique_ptr<ninep::Client> conn = dial9p();
  base::Result<std::vector<ninep::Dir>> entries = conn->ReadDir(base::Context::Background(), dir);
  // A failed listing and an empty one both give entry 0, for example "session/s-1/agent/0".
  if (!entries || entries->empty()) return dir + "/0";
  // With entries "ctl" (a file) and "1" (a directory) the result ends in "/1"; the first entry's
  // name is used only when there is no directory.
  for (const ninep::Dir& d : *entries) {
    if (d.IsDir()) return dir + "/" + d.name;
  }
  return dir + "/" + entries->front().name;
}

base::Result<std::unique_ptr<StreamFile>> StreamFile::open(std::string_view path) {
  std::unique_ptr<ninep::Client> conn = dial9p();
  base::Result<std::unique_ptr<ninep::File>> file =
      conn->Open(base::Context::Background(), path, ninep::kORead);
  // On this return conn is still owned here, so the fresh connection goes with it.
  if (!file) return std::move(file).error();
  return std::unique_ptr<StreamFile>(new StreamFile(std::move(conn), std::move(*file)));
}

StreamFile::~StreamFile() {
  // A cancelled read may have closed the connection already; the clunk then
  // fails at once. A server that stops answering gets a moment, no more.
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), kClunkTimeout);
  (void)file_->Close(ctx);
  cancel();
  // The file was opened through the connection, so it is released before the connection is closed.
  file_.reset();
  conn_->Close();
}

base::Result<std::size_t> StreamFile::read(const base::Context& ctx, char* buf, std::size_t size) {
  return file_->Read(ctx, buf, size);
}

}  // namespace pelko
