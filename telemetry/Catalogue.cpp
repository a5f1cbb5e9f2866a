/*
 * Gives bounds-checked access to the parameter catalogue: an index outside 0..13 throws.
 */
#include "telemetry/Catalogue.h"

#include <stdexcept>
#include <string>

namespace telemetry {

const Parameter& CatalogueEntry(int index) {
  if (index < 0 || index >= kParameterCount)
    throw std::out_of_range("no parameter with index " + std::to_string(index));
  return kCatalogue[static_cast<std::size_t>(index)];
}

}  // namespace telemetry
