// A file mapped read-only into memory, unmapped when it goes out of scope.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "base/error.h"

namespace landrun {

class MappedFile {
 public:
  [[nodiscard]] static base::Result<MappedFile> Open(const std::string& path);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::span<const unsigned char> bytes() const { return {data_, size_}; }

 private:
  MappedFile(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace landrun
