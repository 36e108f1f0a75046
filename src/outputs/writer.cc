#include "outputs/writer.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "console/console.h"
#include "host/ascii_text.h"
#include "host/files.h"
#include "host/run_failure.h"
#include "host/temporaries.h"
#include "outputs/entries.h"
#include "outputs/output_bytes.h"
#include "outputs/sources.h"

namespace kestrel {

namespace {

/// The file names of every output, for the sweep of left temporary files.
/// An entry whose settings cannot be read is written by nobody.
std::vector<std::string> outputFileNames(const std::vector<OutputEntry>& entries) {
  std::vector<std::string> names;
  for (const OutputEntry& entry : entries) {
    if (entry.parsed) names.push_back(entry.parsed->fileName);
  }
  return names;
}

/// Where output entry `index` leads, as the run resolved it under the
/// lock; nullptr when it must be looked up again: it was not resolved, it
/// led nowhere (the writer's own lookup then fails on it), or it was not
/// there and an earlier entry of the pass makes a file of its letters in
/// other letters, which a lookup now would find.
const ResolvedName* foundName(const ChosenOutputs* outputs, int index) {
  const std::size_t i = static_cast<std::size_t>(index);
  if (!outputs || i >= outputs->names.size() || !outputs->names[i]) return nullptr;
  const ResolvedName& r = *outputs->names[i];
  if (r.err) return nullptr;
  if (r.exists) return &r;
  for (std::size_t earlier = 0; earlier < i; ++earlier) {
    const std::optional<ResolvedName>& e = outputs->names[earlier];
    if (e && e->hostDir == r.hostDir && e->lastComponent != r.lastComponent &&
        upperCased(e->lastComponent) == upperCased(r.lastComponent))
      return nullptr;
  }
  return &r;
}

/// The writing pass over the entries for which `chosen` holds (all of them
/// when it is empty), in their order, listing the bulletins on the screen.
void writingPass(Console& console, Host& host, const Config& config,
                 const std::vector<OutputEntry>& entries, const std::vector<bool>& chosen,
                 OutputSources& sources, std::vector<ExtraNotWritten>* extrasFailed,
                 const ChosenOutputs* outputs) {
  console.clearBand(kWorkTop, kWorkBottom);
  console.setColour(15, 0);
  console.writeAt(7, 10, " Writing output files:");
  int listed = 0;
  for (const OutputEntry& entry : entries) {
    const int i = entry.index;
    if (entry.empty() || (!chosen.empty() && !chosen[static_cast<std::size_t>(i)])) continue;
    const OutputSpec& settings = entry.settings();
    if (i >= 1) {
      const std::string number = rightAligned(std::to_string(i), 2);
      console.writeAt(kListTop + listed, 15,
                      std::string(10, ' ') + "#" + number + " " + settings.fileName);
      console.lineEnd();
      if (++listed == kListRows) {
        console.timedPause(1);
        console.clearBand(kListTop - 1, kWorkBottom);
        listed = 0;
      }
    }
    try {
      std::optional<ReplacedFile> file;
      if (const ResolvedName* found = foundName(outputs, i))
        file.emplace(host, *found, i == 0);
      else
        file.emplace(host, settings.fileName, i == 0);
      file->write(outputBytes(entry, config, sources));
      file->commit();
    } catch (const RunFailure& f) {
      if (i == 0 || !isExtra(settings) || !extrasFailed) throw;
      extrasFailed->push_back({settings.fileName, f.number});
    }
  }
}

}  // namespace

bool isExtra(const OutputSpec& settings) {
  return settings.content != OutputContent::LastCallers || settings.form != OutputForm::Bulletin;
}

void writeBulletins(Console& console, Host& host, const Config& config,
                    const CallerHistory& history, std::optional<std::int64_t> sweepLeftAge,
                    std::vector<ExtraNotWritten>* extrasFailed, const ChosenOutputs* outputs) {
  const std::vector<OutputEntry> own = outputs ? std::vector<OutputEntry>() : outputEntries(config);
  const std::vector<OutputEntry>& entries = outputs ? outputs->entries : own;
  if (sweepLeftAge) removeLeftTemporaries(host, outputFileNames(entries), *sweepLeftAge);
  OutputSources sources(host, config, history, entries);
  writingPass(console, host, config, entries, {}, sources, extrasFailed, outputs);
}

int outputFileCount(const Config& config) {
  // The entries as outputEntries takes them, without parsing their settings.
  const auto first = config.outputs.begin();
  const auto end = first + std::min(config.outputCount, kMaxOutputs) + 1;
  return static_cast<int>(
      std::count_if(first, end, [](const std::string& text) { return !text.empty(); }));
}

std::vector<std::string> mendBulletins(Console& console, Host& host, const Config& config,
                                       const CallerHistory& recorded, std::int64_t leftAgeSeconds,
                                       std::vector<ExtraNotWritten>* extrasFailed,
                                       const ChosenOutputs* outputs) {
  const std::vector<OutputEntry> own = outputs ? std::vector<OutputEntry>() : outputEntries(config);
  const std::vector<OutputEntry>& entries = outputs ? outputs->entries : own;
  removeLeftTemporaries(host, outputFileNames(entries), leftAgeSeconds);
  std::vector<bool> differs(entries.size(), false);
  std::vector<std::string> rewritten;
  std::optional<RunFailure> unreadable;
  OutputSources sources(host, config, recorded, entries);
  for (const OutputEntry& entry : entries) {
    if (entry.empty()) continue;
    try {
      const bool differ =
          !fileHolds(host, entry.settings().fileName, outputBytes(entry, config, sources));
      differs[static_cast<std::size_t>(entry.index)] = differ;
      if (differ) rewritten.push_back(entry.settings().fileName);
    } catch (const RunFailure& f) {
      // An extra whose source cannot be read is passed over, as the
      // writing pass passes it over.
      if (extrasFailed && entry.parsed && isExtra(*entry.parsed)) {
        extrasFailed->push_back({entry.parsed->fileName, f.number});
        continue;
      }
      // Its settings or a source cannot be read: the outputs before it are
      // mended, as a full pass would have written them, and the failure
      // follows.
      unreadable = f;
      break;
    }
  }
  if (!rewritten.empty()) {
    console.timedPause(1);
    writingPass(console, host, config, entries, differs, sources, extrasFailed, outputs);
  }
  if (unreadable) throw *unreadable;
  return rewritten;
}

}  // namespace kestrel
