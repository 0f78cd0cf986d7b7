// Windows has no startup notification of this kind: its launcher ends the
// busy cursor when the program's first window shows or it waits for input.

#include "app/startup_notice.h"

namespace vorlo {

std::string take_startup_id() { return {}; }

struct StartupNotice::Watch {};

StartupNotice::StartupNotice(TkRoot& root, std::string /*id*/) : root_(root) {}

StartupNotice::~StartupNotice() = default;

void StartupNotice::bring_forward(const std::string& /*id*/) const {}

}  // namespace vorlo
