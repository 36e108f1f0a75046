#include "watch/watch_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrel {
namespace {

WatchCommandLine readLine(std::vector<const char*> arguments) {
  return readWatchCommandLine(std::span<const char* const>(arguments.data(), arguments.size()));
}

TEST(WatchOptionsTest, ReadsEveryOptionAndTheCommandAfterTheDirectory) {
  const WatchCommandLine line =
      readLine({"-t", "60", "-l", "/var/log/kestrel", "-i", ".5", "-r", "0", "-w", "120", "--poll",
                "--once", "/srv/bbs/KESTREL", "/usr/bin/kestrel-node", "-x"});
  ASSERT_EQ(line.refused, "");
  const WatchOptions& o = line.options;
  EXPECT_EQ(o.limitSeconds, 60);
  EXPECT_EQ(o.logDirectory, "/var/log/kestrel");
  EXPECT_FALSE(o.logToOutput);
  EXPECT_EQ(o.intervalMs, 500);
  EXPECT_EQ(o.reruns, 0);
  EXPECT_EQ(o.dosWaitSeconds, 120);
  EXPECT_TRUE(o.poll);
  EXPECT_TRUE(o.once);
  EXPECT_EQ(o.requestDirectory, "/srv/bbs/KESTREL");
  EXPECT_EQ(o.command, (std::vector<std::string>{"/usr/bin/kestrel-node", "-x"}));
}

TEST(WatchOptionsTest, TheLogGoesBesideTheRequestsOrWithNodeToStandardOutput) {
  const WatchCommandLine all = readLine({"/srv/req", "cmd"});
  EXPECT_EQ(all.options.logDirectory, "/srv/req");
  EXPECT_FALSE(all.options.logToOutput);
  const WatchCommandLine one = readLine({"--node", "7", "/srv/req", "cmd"});
  EXPECT_EQ(one.options.node, 7);
  EXPECT_TRUE(one.options.logToOutput);
  EXPECT_TRUE(readLine({"-l", "-", "/srv/req", "cmd"}).options.logToOutput);
  EXPECT_EQ(readLine({"-i", "0.05", "/srv/req", "cmd"}).options.intervalMs, 50);
  EXPECT_TRUE(readLine({"--help"}).help);
}

TEST(WatchOptionsTest, RefusesWhatItCannotUseAndSaysWhy) {
  const struct {
    std::vector<const char*> arguments;
    const char* refused;
  } cases[] = {
      {{"-t", "0", "d", "c"}, "-t wants whole seconds from 1 to 999999, not '0'"},
      {{"-t", "1000000", "d", "c"}, "-t wants whole seconds from 1 to 999999, not '1000000'"},
      {{"-i", "0.000", "d", "c"}, "-i wants seconds above 0, such as 0.25, not '0.000'"},
      {{"-i", "1.2345", "d", "c"}, "-i wants seconds above 0, such as 0.25, not '1.2345'"},
      {{"-i", "x", "d", "c"}, "-i wants seconds above 0, such as 0.25, not 'x'"},
      {{"-r", "100", "d", "c"}, "-r wants a count from 0 to 99, not '100'"},
      {{"-w", "05", "d", "c"}, "-w wants whole seconds from 1 to 9999, not '05'"},
      {{"--node", "256", "d", "c"}, "--node wants a node from 1 to 255, not '256'"},
      {{"--node", "0", "d", "c"}, "--node wants a node from 1 to 255, not '0'"},
      {{"-t"}, "-t wants a value"},
      {{"--bogus", "d", "c"}, "unknown option --bogus"},
      {{"d"}, "a request directory and a command are wanted"},
  };
  for (const auto& c : cases) EXPECT_EQ(readLine(c.arguments).refused, c.refused) << c.refused;
}

}  // namespace
}  // namespace kestrel
