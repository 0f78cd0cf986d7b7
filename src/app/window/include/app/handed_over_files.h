#pragma once

#include <tcl.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vorlo {

// UI thread: the files that starts of the program hand to the window (its
// own command line, later starts over the channel), gathered into one batch
// while they keep coming within a moment of each other. A file manager that
// opens several selected files starts the program once for each, and the
// user meant them as one drop. Owns the Tcl timer that ends a gathering;
// knows nothing of where the files came from.
class HandedOverFiles {
public:
    using TakeFiles = std::function<void(std::vector<std::string>)>;

    // `take` gets each gathering once `moment` has passed without another.
    HandedOverFiles(std::chrono::milliseconds moment, TakeFiles take);
    ~HandedOverFiles();  // a gathering not yet taken goes with the window

    HandedOverFiles(const HandedOverFiles&) = delete;
    HandedOverFiles& operator=(const HandedOverFiles&) = delete;

    void add(const std::vector<std::string>& files);

    // Hands over what is gathered without waiting longer: the window is
    // closing, and its starts have gone believing their files taken.
    void take_now();

private:
    static void moment_passed(ClientData self);

    const std::chrono::milliseconds moment_;
    const TakeFiles take_;
    std::vector<std::string> gathered_;
    Tcl_TimerToken timer_ = nullptr;  // none while nothing is gathered
};

}  // namespace vorlo
