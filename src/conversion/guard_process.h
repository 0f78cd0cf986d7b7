#pragma once

// What the guard process does differently by platform. One implementation
// file per platform.
namespace vorlo::guard {

// From now on a request to stop (SIGTERM, SIGINT or SIGHUP; on Windows the
// guard is ended outright, its converter with it) is noted and passed on to
// the converter, not obeyed: the converter ends, and the guard settles.
void watch_stop_requests();
bool stop_requested();

}  // namespace vorlo::guard
