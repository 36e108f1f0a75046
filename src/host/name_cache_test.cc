#include "host/name_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace kestrel {
namespace {

using testing::TempDir;

std::string systemRealPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? buf : path;
}

// A directory above a path already resolved is taken as its own real path
// only when that path had no link on it: a link on the way, or a path the
// system could not resolve at all, proves nothing about the directories
// above it.
TEST(NameCacheTest, ARealPathIsWorkedOutFromAnotherOnlyWithoutLinksOnTheWay) {
  TempDir made;
  const std::string top = systemRealPath(made.path());
  ASSERT_EQ(mkdir((top + "/real").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((top + "/real/sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("real", (top + "/link").c_str()), 0);
  struct Case {
    const char* first;  // resolved before, relative to top
    const char* then;   // a directory above it
    const char* real;   // what the second must give
  };
  const Case cases[] = {
      {"real/sub", "real", "real"},
      {"link/sub", "link", "real"},      // the link is on the way: resolved anew
      {"link/missing", "link", "real"},  // the first could not be resolved
      {"real/sub", "link", "real"},      // another path altogether
      {"real/sub", "real/", "real"},     // not in realpath's own form
  };
  for (const Case& c : cases) {
    NameCache cache;
    cache.realPath(top + "/" + c.first);
    EXPECT_EQ(cache.realPath(top + "/" + c.then), top + "/" + c.real) << c.first << " " << c.then;
  }
}

}  // namespace
}  // namespace kestrel
