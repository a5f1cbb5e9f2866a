/*
 * Checks that LineSplitter gives the same numbered lines as ForEachLine on the whole text. Here
 * the splitter is fed the text in arbitrary pieces and then finished.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "telemetry/BeaconParser.h"
#include "telemetry/LineSplitter.h"

namespace {

using Lines = std::vector<std::pair<long long, std::string>>;

Lines Whole(std::string_view text) {
  Lines lines;
  telemetry::ForEachLine(text, [&](int n, std::string_view line) { lines.emplace_back(n, std::string(line)); });
  return lines;
}

// Each cut is an offset into text, and cuts must not decrease. A repeated cut feeds an empty
// piece, which must not change what the splitter reports.
Lines InPieces(std::string_view text, const std::vector<std::size_t>& cuts) {
  Lines lines;
  telemetry::LineSplitter splitter;
  const auto onLine = [&](long long n, std::string_view line) { lines.emplace_back(n, std::string(line)); };
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    splitter.feed(text.substr(from, cut - from), onLine);
    from = cut;
  }
  splitter.feed(text.substr(from), onLine);
  splitter.finish(onLine);
  return lines;
}

}  // namespace

// Wherever the pieces break the text, even inside a CR LF, the lines are
// those of the whole text.
TEST(LineSplitter, FindsTheLinesOfTheWholeTextWhereverItIsCut) {
  for (const std::string text : {"", "a", "a\n", "a\r\nb", "a\rb\r", "\r\n\r\n", "\n\n\r", "ab\r\r\ncd\n\refg", "x\r\n",
                                 "one line without end"}) {
    const Lines expected = Whole(text);
    for (std::size_t i = 0; i <= text.size(); ++i) {
      EXPECT_EQ(InPieces(text, {i}), expected) << "cut at " << i;
      // The cuts {i, i, j} add an empty piece at i and a second split at j. So every pair of split
      // positions is tried, including positions between a CR and its LF.
      for (std::size_t j = i; j <= text.size(); ++j) EXPECT_EQ(InPieces(text, {i, i, j}), expected);
    }
  }
}
