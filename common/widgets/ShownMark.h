#pragma once
// For the start-time measurement: with QEL_SHOWN_MARK naming a file, the
// moment the first modal window paints (at a start, the login dialog) is
// written there once, in nanoseconds of the monotonic clock. Without the
// variable nothing is installed. bench/start_time.py reads it from QEL and
// from the bare dialog it compares with, so both are timed alike.
void InstallShownMark();
