#include "morse/BeaconGrammar.h"

#include <cmath>
#include <string>

#include "morse/MorseCode.h"

namespace morse {

namespace {

class Builder {
 public:
  BeaconGrammar g;

  int node(float endLogp = std::log(0.05f)) {
    g.arcs.emplace_back();
    g.endLogp.push_back(endLogp);
    return static_cast<int>(g.arcs.size()) - 1;
  }
  void arc(int from, char letter, int to, double p) {
    const int symbol = letter == ' ' ? BeaconGrammar::kSpace : MorseIndex(letter);
    g.arcs[from].push_back({symbol, to, static_cast<float>(std::log(p))});
  }
  void digits(int from, int to, double p) {
    for (char d = '0'; d <= '9'; ++d) arc(from, d, to, p / 10.0);
  }
  // A fixed word from `from`; returns the node after its last letter.
  int word(int from, const std::string& text) {
    int at = from;
    for (char c : text) {
      const int next = node();
      arc(at, c, next, 1.0);
      at = next;
    }
    return at;
  }
  // A number with two decimals and a unit letter, as the beacon sends it:
  // "-?D{1,3}.DD<unit>", a little freedom in the digit counts. Returns the
  // node after the unit letter.
  int number(int from, char unit, double negative) {
    const int integer1 = node(), integer2 = node(), integer3 = node();
    const int point = node(), fraction1 = node(), fraction2 = node(), fraction3 = node();
    const int sign = node();
    const int done = node();
    arc(from, '-', sign, negative);
    digits(from, integer1, 1.0 - negative);
    digits(sign, integer1, 1.0);
    digits(integer1, integer2, 0.35);
    arc(integer1, '.', point, 0.6);
    arc(integer1, unit, done, 0.05);
    digits(integer2, integer3, 0.05);
    arc(integer2, '.', point, 0.9);
    arc(integer2, unit, done, 0.05);
    arc(integer3, '.', point, 0.9);
    arc(integer3, unit, done, 0.1);
    digits(point, fraction1, 1.0);
    digits(fraction1, fraction2, 0.9);
    arc(fraction1, unit, done, 0.1);
    digits(fraction2, fraction3, 0.05);
    arc(fraction2, unit, done, 0.95);
    arc(fraction3, unit, done, 1.0);
    return done;
  }
};

BeaconGrammar Build() {
  Builder b;
  const int start = b.node();
  const int freeText = b.node(0.0f);
  b.g.start = start;
  b.g.freeText = freeText;

  // Reset digit, then the header.
  const int reset = b.node();
  b.digits(start, reset, 0.9);
  const int header = b.node();
  b.arc(reset, ' ', header, 0.95);
  b.digits(reset, reset, 0.05);
  const int call = b.word(header, "qz9kvx");
  // A line may also begin with the header itself.
  b.arc(start, 'q', b.g.arcs[header][0].next, 0.05);
  const int name = b.node();
  b.arc(call, ' ', name, 1.0);
  const int nameEnd = b.word(name, "kvlorb4");
  const int mode = b.node();
  b.arc(nameEnd, ' ', mode, 1.0);
  const int modeDigit = b.node();
  b.digits(mode, modeDigit, 1.0);
  b.digits(modeDigit, modeDigit, 0.05);
  const int volts = b.node();
  b.arc(modeDigit, ' ', volts, 0.95);
  const int voltsEnd = b.number(volts, 'v', 0.01);
  const int amps = b.node();
  b.arc(voltsEnd, ' ', amps, 1.0);
  const int ampsEnd = b.number(amps, 'a', 0.02);
  const int degrees = b.node();
  b.arc(ampsEnd, ' ', degrees, 1.0);
  const int degreesEnd = b.number(degrees, 'd', 0.2);
  int status = b.node();
  b.arc(degreesEnd, ' ', status, 1.0);
  // Eleven status letters; the line normally ends after them, and the next
  // frame may follow without a pause.
  for (int i = 0; i < 11; ++i) {
    const int next = b.node(i == 10 ? 0.0f : std::log(0.003f));
    b.arc(status, 'e', next, 0.7);
    b.arc(status, 't', next, 0.3);
    status = next;
  }
  b.arc(status, ' ', start, 0.1);

  // Free text: any character or a space; after a space the beacon shape
  // may begin again ("de xyz 1 qz9kvx kvlorb4 ...").
  const auto& table = MorseTable();
  const double each = 0.9 / static_cast<double>(table.size());
  for (const auto& symbol : table) b.arc(freeText, symbol.letter, freeText, each);
  b.arc(freeText, ' ', freeText, 0.05);
  b.arc(freeText, ' ', start, 0.05);

  b.g.escapeLogp = static_cast<float>(std::log(0.002 / static_cast<double>(table.size())));
  b.g.freeStartLogp = static_cast<float>(std::log(0.02));
  return b.g;
}

}  // namespace

const BeaconGrammar& Grammar() {
  static const BeaconGrammar grammar = Build();
  return grammar;
}

}  // namespace morse
