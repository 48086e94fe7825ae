/*
 * Maps a whole regular file read-only and ties the mapping to a single owner. Open returns either
 * an error with the path or an object holding the mapping; moves hand it on, and the last holder
 * unmaps it.
 */
#include "cmd/landrun/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "base/fd.h"

namespace landrun {

base::Result<MappedFile> MappedFile::Open(const std::string& path) {
  // Closed on return; a mapping stays valid without its descriptor.
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return base::ErrnoError("open " + path, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return base::ErrnoError("stat " + path, errno);
  if (!S_ISREG(st.st_mode)) return base::Error(path + ": not a regular file");
  // mmap refuses a length of zero, so an empty file becomes a null pointer that the destructor
  // skips.
  if (st.st_size == 0) return MappedFile(nullptr, 0);
  void* data =
      ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
  if (data == MAP_FAILED) return base::ErrnoError("mmap " + path, errno);
  return MappedFile(static_cast<const unsigned char*>(data), static_cast<std::size_t>(st.st_size));
}

// Emptying the source keeps the mapping from being unmapped twice.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) ::munmap(const_cast<unsigned char*>(data_), size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(const_cast<unsigned char*>(data_), size_);
}

}  // namespace landrun
