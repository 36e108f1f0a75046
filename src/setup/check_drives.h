// --check of the drives: each mapped drive letter, where it leads, and the
// current directory a run starts in.
#pragma once

namespace kestrel {

class CheckReport;
class Host;

/// Reports each drive a run can reach and the current DOS directory.
void checkDrives(CheckReport& report, Host& host);

}  // namespace kestrel
