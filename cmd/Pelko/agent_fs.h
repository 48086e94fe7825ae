// Access to the agent's 9P file tree. Every operation dials a connection of
// its own and closes it on every way out, so window tasks share nothing.
// A failure to find, dial or attach to the service ends the program with
// status 1 and a dated fatal line, wherever it happens.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "ninep/client.h"

namespace pelko {

// The name to attach as: USER, or "none" when that is empty.
std::string getuser();

// "<name-space dir>/pelko", where the agent posts its service. Never returns
// when there is no usable name-space directory.
std::string agentAddress();

// A fresh connection attached at the root of the agent's tree
// ("<name-space dir>/pelko"). Never returns on failure.
std::unique_ptr<ninep::Client> dial9p();

// The whole file, read in pieces of up to 8192 bytes until end of file.
[[nodiscard]] base::Result<std::string> read9p(std::string_view path);

// Opens `path` for writing without truncation and writes all of `data` from
// offset 0.
[[nodiscard]] base::Status write9p(std::string_view path, std::string_view data);

// The agent directory of session `sid`: "session/<sid>/agent/" and the first
// directory entry there, else the first entry, else "0".
std::string agentPath(std::string_view sid);

// A file opened for reading on a connection of its own, for a read that
// lasts (the chat stream). Closing the file before its connection matters to
// the server, so both live and die together here.
class StreamFile {
 public:
  // Opens `path`; an open failure is returned, a dial failure is fatal.
  [[nodiscard]] static base::Result<std::unique_ptr<StreamFile>> open(std::string_view path);
  ~StreamFile();

  // One read of up to `size` bytes (at most one 9P message); 0 at end of
  // file. Abandoned with an error when `ctx` ends.
  [[nodiscard]] base::Result<std::size_t> read(const base::Context& ctx, char* buf, std::size_t size);

 private:
  StreamFile(std::unique_ptr<ninep::Client> conn, std::unique_ptr<ninep::File> file)
      : conn_(std::move(conn)), file_(std::move(file)) {}
  std::unique_ptr<ninep::Client> conn_;
  std::unique_ptr<ninep::File> file_;
};

}  // namespace pelko
