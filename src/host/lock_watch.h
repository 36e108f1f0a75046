// Waking the nodes that wait for the lock the moment it is let go.
//
// A waiting run watches the lock file's directory (inotify) for the lock
// file's removal, its renaming away, and the closing of a handle that
// wrote to it (a holder on this machine that ends, however it ends, closes
// its handle; the system does that for a killed process too). Such news
// wakes the waiter at once. A network file system tells only of what this
// machine's own processes do, and some file systems tell nothing: there
// the waiter looks again now and then, each time a little sooner or later
// at random, so that the waiting nodes don't all look at once.
#pragma once

#include <string_view>

namespace kestrel {

class Host;

/// A watch on the directory of the lock file.
struct LockWatch {
  int fd = -1;  ///< readable when there is news; -1 when there is no watch
  /// The watch sees every change: a local file system. Elsewhere another
  /// machine's holder comes and goes unseen.
  bool seesAll = false;
  LockWatch() = default;
  LockWatch(const LockWatch&) = delete;
  LockWatch& operator=(const LockWatch&) = delete;
  ~LockWatch();
};

/// Starts watching the directory of `dosName`. Never fails: without a
/// watch, `fd` stays -1.
void watchLock(Host& host, std::string_view dosName, LockWatch& watch);

/// What the news waiting on a watch was of.
enum class LockNews {
  None,    ///< there was none (or there is no watch)
  Others,  ///< only of other names in the directory: the lock is as it was
  Lock,    ///< of the lock file's name (in any letter case), or of everything
};

/// Reads the news waiting on the watch.
LockNews lockNewsRead(LockWatch& watch, std::string_view dosName);

}  // namespace kestrel
