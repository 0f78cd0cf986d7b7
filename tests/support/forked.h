#pragma once

#include <functional>
#include <string>

namespace vorlo::test {

// Runs `body` as an ordinary user and returns what it returns. As root it
// runs in a forked child that has dropped to the user "nobody"; otherwise
// it runs in place.
std::string run_unprivileged(const std::function<std::string()>& body);

}  // namespace vorlo::test
