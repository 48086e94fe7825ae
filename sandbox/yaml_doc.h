// A small read-only YAML document tree built from yaml-cpp's parser events.
// It holds only what a profile needs (kinds, scalar texts, marks) and costs
// a fraction of yaml-cpp's own node graph, which matters because a profile
// is read again for every command.
#pragma once

#include <yaml-cpp/mark.h>

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sandbox::yaml {

struct Node {
  enum class Kind { Null, Scalar, Sequence, Map };

  Kind kind = Kind::Null;
  YAML::Mark mark;
  std::string scalar;                                  // Scalar
  std::vector<const Node*> items;                      // Sequence
  std::vector<std::pair<const Node*, const Node*>> entries;  // Map, in file order

  // The value of the first entry whose key is the scalar `key`, or nullptr.
  [[nodiscard]] const Node* find(std::string_view key) const;
};

// The first document of a YAML text. The nodes belong to the document; an
// alias points at its anchored node, so nothing is copied.
class Document {
 public:
  // Throws YAML::Exception when the text is not YAML.
  explicit Document(std::string_view text);
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // nullptr when the text holds no document (empty, or comments only).
  [[nodiscard]] const Node* root() const { return root_; }

 private:
  friend class Builder;
  std::deque<Node> nodes_;
  const Node* root_ = nullptr;
};

}  // namespace sandbox::yaml
