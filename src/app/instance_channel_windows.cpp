// Windows has no channel between starts yet: each start opens its own
// window with the files it was given.

#include "app/instance_channel.h"

namespace vorlo {

bool hand_to_open_window(const std::vector<std::string>& /*files*/) { return false; }

struct InstanceListener::Channel {};

InstanceListener::InstanceListener() = default;

InstanceListener::~InstanceListener() = default;

void InstanceListener::serve(OpenFiles /*open_files*/) {}

void InstanceListener::close() {}

void InstanceListener::remove_address() const {}

}  // namespace vorlo
