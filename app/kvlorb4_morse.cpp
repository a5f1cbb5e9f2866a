// kvlorb4-morse: receiver audio (recordings, a raw pipe, UDP) in, beacon
// text lines out, the way kvlorb4-decode and the window read them.

#include <iostream>
#include <string>
#include <vector>

#include "audiofile/LiveInput.h"
#include "audiofile/MorseCli.h"

int main(int argc, char* argv[]) {
  std::ios::sync_with_stdio(false);
  morsecli::Options options;
  const std::string error = morsecli::ParseArguments(std::vector<std::string>(argv + 1, argv + argc), options);
  if (!error.empty()) {
    std::cerr << "kvlorb4-morse: " << error << "\n" << morsecli::kUsage;
    return 2;
  }
  if (options.version) {
    std::cout << "kvlorb4-morse " KVL_VERSION "\n";
    return 0;
  }
  if (options.help) {
    std::cout << morsecli::kUsage;
    return 0;
  }
  options.stop = morsecli::CatchStopSignals();
  const int status = morsecli::Run(options, std::cout, std::cerr);
  return morsecli::StopSignal() ? 128 + morsecli::StopSignal() : status;
}
