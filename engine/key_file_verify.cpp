// Checking a key file whole, for a verification of the files: every page reached once at its level,
// entries in order within their separators, the leaf chain, the free list and the counts.
#include "engine/key_file.h"
#include "platform/counted.h"

namespace kv {

std::vector<std::string> KeyFile::verify(const std::function<void(const std::string&)>& each) {
  std::vector<std::string> problems;
  // One mark a page, shared by the tree walk and the free list, so a page that both reach, or
  // either reaches twice, shows up.
  std::vector<uint8_t> seen(header_.pages, 0);
  std::vector<uint32_t> leaves;
  entries_seen_ = 0;
  try {
    ++operation_;
    // The walk stops at its first problem, yet the checks below still run on the leaves and marks
    // gathered so far: one bad branch can bring a broken chain or unplaced pages in its wake.
    verify_node(header_.root, 1, nullptr, nullptr, seen, leaves, problems, each);
    for (size_t i = 0; i < leaves.size(); ++i) {
      ++operation_;
      Node leaf = load(leaves[i]);
      uint32_t prev = i > 0 ? leaves[i - 1] : 0;
      uint32_t next = i + 1 < leaves.size() ? leaves[i + 1] : 0;
      if (leaf.prev != prev || leaf.next != next) {
        problems.push_back("leaf chain broken at page " + std::to_string(leaves[i]));
        break;
      }
    }
    uint32_t number = header_.free_head;
    uint32_t free_pages = 0;
    // The count may be passed by one: with a free_count of 2 and five pages linked, the loop ends
    // at 3, which the comparison below reports.
    while (number != 0 && free_pages <= header_.free_count) {
      if (number >= header_.pages || seen[number]) {
        problems.push_back("free page " + std::to_string(number) + " also in use");
        break;
      }
      seen[number] = 1;
      PageView free = view(number, false);
      if (free.kind() != PageView::Kind::kFree) {
        problems.push_back("free list broken at page " + std::to_string(number));
        break;
      }
      ++free_pages;
      number = free.next_free();
    }
    if (free_pages != header_.free_count) problems.push_back("free page count wrong");
    for (uint32_t n = 1; n < header_.pages; ++n) {
      if (!seen[n]) {
        problems.push_back("page " + std::to_string(n) + " belongs nowhere");
        break;
      }
    }
    if (entries_seen_ != header_.entries) {
      problems.push_back("header counts " + counted(header_.entries, "entry", "entries") +
                         ", tree has " + std::to_string(entries_seen_));
    }
  } catch (const FileError& e) {
    problems.push_back(e.detail.empty() ? "unreadable page" : e.detail);
  }
  return problems;
}

// Entries must satisfy low <= k < high; a null bound leaves that side open, as at the root.
void KeyFile::verify_node(uint32_t number, int depth, const std::string* low,
                          const std::string* high, std::vector<uint8_t>& seen,
                          std::vector<uint32_t>& leaves, std::vector<std::string>& problems,
                          const std::function<void(const std::string&)>& each) {
  if (!problems.empty()) return;
  if (number == 0 || number >= header_.pages || seen[number]) {
    problems.push_back("page " + std::to_string(number) + " reached twice or outside the file");
    return;
  }
  seen[number] = 1;
  // Each page is read into a node of its own: none needs to stay in the cache, which keeps to
  // its bound over the whole tree.
  ++operation_;
  Node node = load(number);
  // The root is depth 1, so height 1 means a single leaf. Refusing a branch at the last level also
  // bounds the recursion.
  if (node.leaf != (depth == header_.height)) {
    problems.push_back("page " + std::to_string(number) + " at the wrong level");
    return;
  }
  for (size_t i = 0; i < node.keys.size(); ++i) {
    const std::string& k = node.keys[i];
    if ((i > 0 && !(node.keys[i - 1] < k)) || (low && k < *low) || (high && !(k < *high))) {
      problems.push_back("entries out of order in page " + std::to_string(number));
      return;
    }
  }
  if (node.leaf) {
    leaves.push_back(number);
    // Entries go out before the rest of the tree is checked, so the caller must see an empty
    // problem list before relying on them.
    for (const auto& k : node.keys) each(k);
    entries_seen_ += static_cast<uint32_t>(node.keys.size());
    return;
  }
  for (size_t i = 0; i < node.children.size(); ++i) {
    // With separators D and M, child 0 lies below D, child 1 runs from D to just under M, child 2
    // from M on; the outer two inherit this node's bounds.
    const std::string* lo = i > 0 ? &node.keys[i - 1] : low;
    const std::string* hi = i < node.keys.size() ? &node.keys[i] : high;
    verify_node(node.children[i], depth + 1, lo, hi, seen, leaves, problems, each);
  }
}

// The leftmost leaf, then along the chain: one page read a leaf.
void KeyFile::each_entry(const std::function<void(const uint8_t*)>& each) {
  // One operation spans the walk: `each` must not start another on this file, or the leaf's view
  // asserts.
  ++operation_;
  uint32_t number = header_.root;
  for (int depth = 1; depth < header_.height; ++depth) number = branch_page(number).child(0);
  for (uint32_t steps = 0; number != 0; ++steps) {
    // A chain without a circle has fewer leaves than the file has pages, since page 0 is no leaf.
    if (steps >= header_.pages) damaged("leaf chain broken", stage::kGetNode);
    PageView leaf = leaf_page(number);
    for (int i = 0; i < leaf.count(); ++i) each(leaf.entry(i));
    number = leaf.next_leaf();
  }
}

}  // namespace kv
