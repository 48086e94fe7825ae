/*
 * Turns the first document of a YAML text into a tree of nodes. The Document constructor runs the
 * yaml-cpp parser, which reports each element to Builder in text order. Builder creates nodes
 * inside the document and keeps a stack of open collections, whose top receives the next node.
 */
#include "sandbox/yaml_doc.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/parser.h>

#include <sstream>

namespace sandbox::yaml {

// A linear search in file order, so the earlier of two equal keys wins; keys that are not scalars
// are skipped.
const Node* Node::find(std::string_view key) const {
  for (const auto& [k, v] : entries) {
    if (k->kind == Kind::Scalar && k->scalar == key) return v;
  }
  return nullptr;
}

// Turns parser events into nodes: each node goes into the collection that is
// open at the time, a map taking keys and values in turn.
class Builder : public YAML::EventHandler {
 public:
  explicit Builder(Document& doc) : doc_(doc) {}

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    add(make(Node::Kind::Null, mark, anchor));
  }
  void OnAlias(const YAML::Mark&, YAML::anchor_t anchor) override {
    // yaml-cpp refuses an alias to an unknown anchor before it gets here.
    add(anchor < anchors_.size() ? anchors_[anchor] : make(Node::Kind::Null, {}, 0));
  }
  void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                const std::string& value) override {
    Node* node = make(Node::Kind::Scalar, mark, anchor);
    node->scalar = value;
    add(node);
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(make(Node::Kind::Sequence, mark, anchor));
  }
  void OnSequenceEnd() override { open_.pop_back(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(make(Node::Kind::Map, mark, anchor));
  }
  void OnMapEnd() override { open_.pop_back(); }

 private:
  struct Open {
    Node* node;
    // Null while the map expects a key.
    const Node* key;  // a map's key waiting for its value
  };

  Node* make(Node::Kind kind, const YAML::Mark& mark, YAML::anchor_t anchor) {
    // A deque keeps earlier elements in place when it grows at the end; the node pointers held
    // elsewhere rely on that.
    Node& node = doc_.nodes_.emplace_back();
    node.kind = kind;
    node.mark = mark;
    if (anchor != YAML::NullAnchor) {
      // Ids index the vector directly: id 3 in an empty vector makes 4 slots, the unused ones
      // null.
      if (anchors_.size() <= anchor) anchors_.resize(anchor + 1, nullptr);
      anchors_[anchor] = &node;
    }
    return &node;
  }

  void add(const Node* node) {
    // With no collection open, this is the top node of the document.
    if (open_.empty()) {
      doc_.root_ = node;
      return;
    }
    Open& top = open_.back();
    if (top.node->kind == Node::Kind::Sequence) {
      top.node->items.push_back(node);
    } else if (top.key == nullptr) {
      top.key = node;
    } else {
      // For "a: 1" the first call stores `a` as the key, and the second pairs it with `1` and
      // clears the key.
      top.node->entries.emplace_back(top.key, node);
      top.key = nullptr;
    }
  }

  void open(Node* node) {
    // Added to its parent before being pushed; the other way round it would become its own child.
    add(node);
    open_.push_back({node, nullptr});
  }

  Document& doc_;
  std::vector<Open> open_;
  std::vector<const Node*> anchors_;  // by anchor id
};

Document::Document(std::string_view text) {
  std::istringstream in{std::string(text)};
  YAML::Parser parser(in);
  Builder builder(*this);
  // Without a document no node event arrives, and root_ stays null.
  parser.HandleNextDocument(builder);
}

}  // namespace sandbox::yaml
