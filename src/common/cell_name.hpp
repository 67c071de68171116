#pragma once

#include <string>
#include <string_view>

namespace plover {

// Cuts a layout cell name down to the component name that schematics use:
// straight_L10_W0p5 -> straight, mmi1x2_tilewright_abc -> mmi1x2.
// The generator appends parameters as "_<Capital>..." and the framework a
// "_tilewright..." suffix; both are cut.
std::string simplify_cell_name(std::string_view cell_name);

}  // namespace plover
