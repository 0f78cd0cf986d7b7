#pragma once

#include <functional>
#include <string>

namespace vorlo::test {

// Both return the message of an exception that `body` throws.

// Runs `body` as an ordinary user and returns what it returns. As root it
// runs in a forked child that has dropped to the user "nobody"; otherwise
// it runs in place.
std::string run_unprivileged(const std::function<std::string()>& body);

// Runs `body` in a forked child, so that what it does to the process (its
// memory, its standard streams) stays there; returns what it returns.
std::string run_forked(const std::function<std::string()>& body);

// Runs `body` in a forked child with a mount namespace of its own (needs
// root), so that what it mounts goes away with it; returns what it returns,
// or no_mount_namespace where none can be made (a chroot, a container).
inline constexpr const char* no_mount_namespace = "cannot make a mount namespace";
std::string run_in_private_mounts(const std::function<std::string()>& body);

}  // namespace vorlo::test
