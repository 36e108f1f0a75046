#include "watch/watch_options.h"

#include <cctype>
#include <string_view>

namespace kestrel {

namespace {

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

/// A whole number of at most `digits` digits (starting with 0 only when
/// `zeroAllowed`); -1 otherwise.
int wholeNumber(std::string_view text, std::size_t digits, bool zeroAllowed) {
  if (!allDigits(text) || text.size() > digits) return -1;
  if (text[0] == '0' && !zeroAllowed) return -1;
  int value = 0;
  for (const char c : text) value = value * 10 + (c - '0');
  return value;
}

/// Seconds such as 0.25, 2 or .5 (at most three digits either side), in
/// milliseconds; -1 when it is no such number or zero.
int intervalMs(std::string_view text) {
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view part = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  if (whole.size() > 3 || (!whole.empty() && !allDigits(whole))) return -1;
  if (dot != std::string_view::npos && (part.empty() || part.size() > 3 || !allDigits(part)))
    return -1;
  if (whole.empty() && part.empty()) return -1;
  int ms = 0;
  for (const char c : whole) ms = ms * 10 + (c - '0');
  ms *= 1000;
  int scale = 100;
  for (const char c : part) {
    ms += (c - '0') * scale;
    scale /= 10;
  }
  if (ms == 0) {
    // Above 0 but under a millisecond: looks as often as the clock allows.
    for (const char c : part)
      if (c != '0') return 1;
    return -1;
  }
  return ms;
}

}  // namespace

WatchCommandLine readWatchCommandLine(std::span<const char* const> arguments) {
  WatchCommandLine line;
  WatchOptions& o = line.options;
  std::string logDirectory;
  bool logGiven = false;
  std::size_t i = 0;
  for (; i < arguments.size(); ++i) {
    const std::string_view a = arguments[i];
    if (a == "-t" || a == "-l" || a == "-i" || a == "-r" || a == "-w" || a == "--node") {
      if (i + 1 >= arguments.size()) {
        line.refused = std::string(a) + " wants a value";
        return line;
      }
      const std::string_view v = arguments[++i];
      if (a == "-t") {
        o.limitSeconds = wholeNumber(v, 6, false);
        if (o.limitSeconds < 1) {
          line.refused = "-t wants whole seconds from 1 to 999999, not '" + std::string(v) + "'";
          return line;
        }
      } else if (a == "-l") {
        logDirectory = v;
        logGiven = true;
      } else if (a == "-i") {
        o.intervalMs = intervalMs(v);
        o.intervalText = v;
        if (o.intervalMs < 1) {
          line.refused = "-i wants seconds above 0, such as 0.25, not '" + std::string(v) + "'";
          return line;
        }
      } else if (a == "-r") {
        o.reruns = wholeNumber(v, 2, true);
        if (o.reruns < 0) {
          line.refused = "-r wants a count from 0 to 99, not '" + std::string(v) + "'";
          return line;
        }
      } else if (a == "-w") {
        o.dosWaitSeconds = wholeNumber(v, 4, false);
        if (o.dosWaitSeconds < 1) {
          line.refused = "-w wants whole seconds from 1 to 9999, not '" + std::string(v) + "'";
          return line;
        }
      } else {
        o.node = wholeNumber(v, 3, false);
        if (o.node < 1 || o.node > 255) {
          line.refused = "--node wants a node from 1 to 255, not '" + std::string(v) + "'";
          return line;
        }
      }
    } else if (a == "--once") {
      o.once = true;
    } else if (a == "--poll") {
      o.poll = true;
    } else if (a == "-h" || a == "--help") {
      line.help = true;
      return line;
    } else if (a == "--") {
      ++i;
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      line.refused = "unknown option " + std::string(a);
      return line;
    } else {
      break;
    }
  }
  if (arguments.size() - i < 2) {
    line.refused = "a request directory and a command are wanted";
    return line;
  }
  o.requestDirectory = arguments[i++];
  for (; i < arguments.size(); ++i) o.command.emplace_back(arguments[i]);
  // With --node, as a path unit's service runs it, the log is the journal.
  if (!logGiven) logDirectory = o.node ? "-" : o.requestDirectory;
  o.logToOutput = logDirectory == "-";
  if (!o.logToOutput) o.logDirectory = logDirectory;
  return line;
}

std::string watchUsage() {
  return R"(Usage: kestrel-watch [OPTIONS] REQUEST_DIR COMMAND [ARGUMENT...]
       kestrel-watch --node N [OPTIONS] REQUEST_DIR COMMAND [ARGUMENT...]

Runs COMMAND ARGUMENT... N, with WCNODEID=N in its environment, for every
request NODEn.REQ (any letter case) that appears in REQUEST_DIR, and removes
the request when the run has ended. Requests already there are handled at once.

  -t SECONDS   time limit of one run (default 300); then it gets SIGTERM,
               and SIGKILL 10 seconds later
  -l DIR       the directory of the node logs nodeN.log (default REQUEST_DIR);
               -l - writes them to standard output
  -i SECONDS   how often to look for requests without inotify (default 0.25)
  -r COUNT     runs again after "lock not obtained" (status 2), at most
               COUNT times (default 3), spread over what is left of DOS's wait
  -w SECONDS   how long KESTREL.BAT waits for the host (default 360)
  --poll       look for requests every -i seconds, never through inotify
               (the default on NFS and other network file systems)
  --once       handle the requests there are, wait for their runs, then exit
  --node N     handle node N's request and exit when none is left: for a
               service started by a path unit (logs to standard output)
  -h, --help   this text

Only NODE<number>.REQ is a request. One for node 0, a node above 255 or a
number with a leading zero is removed without a run, and the reason written to
standard error. Links are never followed. A request that cannot be removed is
reported once and not run again until it changes.
)";
}

}  // namespace kestrel
