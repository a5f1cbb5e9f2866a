#include "morse/CutLine.h"

#include <sstream>
#include <vector>

namespace morse {

namespace {

std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::istringstream in(text);
  for (std::string token; in >> token;) tokens.push_back(token);
  return tokens;
}

// A line with all of the beacon's tokens lost nothing to the cut.
bool WholeTokens(const std::vector<std::string>& tokens) {
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i] != "qz9kvx" || tokens[i + 1] != "kvlorb4") continue;
    if (tokens.size() != i + 7) return false;
    const std::string& status = tokens.back();
    return status.size() == 11 && status.find_first_not_of("et") == std::string::npos;
  }
  return false;
}

}  // namespace

CutLine TrimCutLine(const DecodedLine& line, double inputEndSeconds) {
  if (!line.cut) return {line.text, false};
  std::vector<std::string> tokens = Tokens(line.text);
  // Seven dots of silence end a word; the slowest beacon speed when the
  // line's was not measured.
  const double dot = 1.2 / (line.wpm > 0.0 ? line.wpm : 10.0);
  const bool lastComplete = inputEndSeconds - line.endSeconds >= 7.0 * dot;
  if (!lastComplete && !tokens.empty()) tokens.pop_back();
  CutLine out;
  out.cut = !lastComplete || !WholeTokens(tokens);
  for (const std::string& token : tokens) out.text += (out.text.empty() ? "" : " ") + token;
  return out;
}

bool WholeBeaconLine(const std::string& text) { return WholeTokens(Tokens(text)); }

}  // namespace morse
