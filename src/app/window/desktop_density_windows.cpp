// On Windows the program is aware of each monitor's scaling (its manifest)
// and Tk reads it: the desktop publishes nothing more.

#include "app/desktop_density.h"

namespace vorlo {

std::optional<double> desktop_dots_per_inch(const TkRoot& /*root*/) { return std::nullopt; }

}  // namespace vorlo
