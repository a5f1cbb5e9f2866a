#pragma once

#include <cstddef>
#include <string>

namespace morse {

// Levenshtein distance: the fewest characters to insert, delete or replace
// to turn `a` into `b`. Character error rates of decoded text are this over
// the reference's length.
std::size_t EditDistance(const std::string& a, const std::string& b);

}  // namespace morse
