// Markdown to HTML, and a walk over every node.
#include "FuzzInput.h"
#include "platform/markdown/MarkdownTree.h"

namespace {

void walk(const MarkdownNode& node) {
  for (const MarkdownNode& child : node.children()) {
    (void)child.literal();
    (void)child.headingLevel();
    (void)child.fenceInfo();
    walk(child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MarkdownTree tree = MarkdownTree::parse(FuzzInput::text(data, size));
  (void)tree.html();
  walk(tree.root());
  return 0;
}
