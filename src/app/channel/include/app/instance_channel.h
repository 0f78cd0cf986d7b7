#pragma once

#include "app/open_request.h"
#include "app/tk_root.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorlo {

// Starts of the program by one user on one display (one logon session on
// Windows) share a private channel: a start given files hands them to the
// window already open there, which takes them as a batch (with those of
// other starts a moment apart), and then ends without a window of its own.
// One implementation file per platform: a Unix socket, a named pipe.

// Hands the request's files, with its launch's id, to the open window.
// False when there is none, it did not answer within a second, or the files
// would not fit in one request: then this start opens its own window with
// them.
bool hand_to_open_window(const OpenRequest& request);

// UI thread: claims the channel while it exists, unless another window
// already listens there. Later starts may connect from then on, and are
// answered once `serve` has been called and the event loop runs.
class InstanceListener {
public:
    using OpenFiles = std::function<void(const OpenRequest&)>;

    InstanceListener();
    ~InstanceListener();

    // Requests that arrive are passed to `open_files` on `root`'s UI thread;
    // anything else is ignored and written to standard error.
    void serve(TkRoot& root, OpenFiles open_files);

    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

    // Stops listening and removes the channel, so that later starts open a
    // window of their own; for a process that ends without unwinding.
    void close();

    // Any thread: removes the channel's address, and nothing else; for a
    // process that ends from another thread than the UI thread.
    void remove_address() const;

private:
    struct Channel;
    std::unique_ptr<Channel> channel_;
};

}  // namespace vorlo
