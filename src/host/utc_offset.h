// How far the host's local time stands from UTC.
#pragma once

namespace kestrel {

/// The offset from UTC, in seconds east, that the host's local time (TZ
/// applies) has at this local date and time of day. A time that falls in
/// a gap or an overlap of a clock change takes the offset the system's
/// calendar gives it.
int utcOffsetSecondsAt(int year, int month, int day, int hour, int minute);

}  // namespace kestrel
