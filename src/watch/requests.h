// What a name in the request directory is: a node's request, a request
// that names no node, or no request at all.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

struct RequestName {
  enum class Kind {
    NotARequest,  ///< anything but NODE<number>.REQ: left alone
    Request,      ///< node `node`'s request
    NoNode,       ///< NODE<number>.REQ for node 0, above 255 or with a leading zero
  } kind = Kind::NotARequest;
  int node = 0;
};

/// Reads a name: NODE<number>.REQ in any letter case is a request.
RequestName readRequestName(std::string_view name);

/// A name as the watcher's messages show it: as it is when it holds only
/// plain characters, else quoted with $'...' and every other byte escaped,
/// so that no name can forge a line of the log.
std::string shownName(std::string_view name);

}  // namespace kestrel
