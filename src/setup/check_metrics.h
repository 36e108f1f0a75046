// --check of the metrics file: where it is, when a run last wrote it, and
// whether the runs can go on writing it.
#pragma once

namespace kestrel {

class CheckReport;
class Host;

/// Reports the metrics file KESTREL_METRICS names, its state file, and
/// their directory. Nothing here keeps a run from writing its outputs: a
/// fault is a warn, since a run that cannot write the metrics says so in
/// the error log and goes on.
void checkMetrics(CheckReport& report, Host& host);

}  // namespace kestrel
