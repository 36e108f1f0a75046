// The text that kestrel --check prints: sections of findings, each marked
// ok, note, warn or FAIL, and a closing verdict.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

/// How a finding bears on a run.
enum class Verdict {
  Ok,    ///< as a run needs it
  Note,  ///< what a run will use, for the sysop to read
  Warn,  ///< a run goes on, but likely not as meant
  Fail,  ///< a run would not get as far as writing its outputs
};

class CheckReport {
 public:
  /// Starts a new section with its title.
  void section(std::string_view title);
  /// A finding: its verdict and its first line.
  void add(Verdict verdict, std::string_view text);
  /// A FAIL that a run goes past: it leaves out what the finding names
  /// (skips an output, does without the call log) and writes the rest.
  void addPassedFailure(std::string_view text);
  /// One more line of the last finding, indented under it.
  void more(std::string_view text);

  /// How many findings are FAIL.
  int failures() const { return failures_; }
  /// How many of them keep a run from writing its outputs.
  int stoppingFailures() const { return failures_ - passed_; }

  /// The whole report as UTF-8 lines; verdicts and titles in colour when
  /// `colour` is set.
  std::string text(bool colour) const;

 private:
  struct Line {
    enum Kind { Title, Finding, More } kind;
    Verdict verdict;
    std::string text;
  };
  std::vector<Line> lines_;
  int failures_ = 0;
  int passed_ = 0;
};

/// A board text (code page 437) as UTF-8, control bytes as glyphs.
std::string boardText(std::string_view cp437);

/// A host path or other host text with its control characters (C0, DEL,
/// C1 in UTF-8) and every byte that is not valid UTF-8 (a raw 0x80 to 0x9F
/// is a C1 control on an 8-bit terminal) shown as "?", so that no file name
/// can act on the terminal.
std::string hostText(std::string_view text);

}  // namespace kestrel
