/*
 * Sorts a copy of the timings, then picks the upper-middle median or a truncated-rank percentile.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The figures every benchmark reports.
namespace bench {

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  // p 0.95 over 20 values gives index 18 (18.05 truncated).
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace bench
