// Lines of the debug dumps of the object tree and the class tree: a tree
// prefix, then the node's own text, always cut to fit the line buffer (names
// come from scripts and saves and may be of any length, and trees may be deep).
#pragma once

#include <cstdarg>
#include <cstdio>

#include "platform/os/types.h"

// The size of a dump line buffer.
constexpr u32 kMAVODumpLineSize = 256;

class MAVOTreePrefix {
 public:
  MAVOTreePrefix(char* buffer, u32 size) : m_buffer(buffer), m_size(size) {
    if (m_size > 0) m_buffer[0] = '\0';
  }

  // One segment per ancestor: "|    " when it has a next sibling, else five
  // blanks.
  void AddSegment(bool hasNextSibling) { Append("%s", hasNextSibling ? "|    " : "     "); }
  // The node's own connector: "|--" when it has a next sibling, else "\--".
  void AddConnector(bool hasNextSibling) { Append("%s", hasNextSibling ? "|--" : "\\--"); }

  // The segments of the depth ancestors nearest the node, outermost first.
  // up(node) gives the node's parent (null above the top), hasNext(node)
  // whether it has a next sibling.
  template <class Node, class Up, class HasNext>
  void AddSegments(const Node* node, int depth, Up up, HasNext hasNext) {
    for (int level = depth; level >= 1; --level) {
      const Node* ancestor = node;
      for (int i = 0; i < level && ancestor != nullptr; ++i) ancestor = up(ancestor);
      if (ancestor != nullptr) AddSegment(hasNext(ancestor));
    }
  }

  // Formatted text appended behind what is there, cut at the buffer's end.
  void Append(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (m_length + 1 >= m_size) return;
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(m_buffer + m_length, m_size - m_length, format, args);
    va_end(args);
    if (written < 0) {
      m_buffer[m_length] = '\0';
      return;
    }
    const u32 room = m_size - m_length - 1;
    m_length += static_cast<u32>(written) < room ? static_cast<u32>(written) : room;
  }

  u32 Length() const { return m_length; }

 private:
  char* m_buffer;
  u32 m_size;
  u32 m_length = 0;
};
