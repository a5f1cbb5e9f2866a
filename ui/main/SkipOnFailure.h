#pragma once

#include <exception>

namespace ui {

// The rule of the window's refresh steps: a step that fails is dropped and
// the refresh goes on with its next step, silently.
template <typename Step>
void RunStep(Step&& step) noexcept {
  try {
    step();
  } catch (const std::exception&) {
  }
}

}  // namespace ui
