#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telemetry {

// Splits a text that arrives in pieces into the same lines ForEachLine
// finds in the whole text: CR LF, LF and a lone CR each end a line, also
// when a CR LF is split between two pieces; lines are numbered from 1. Only
// the line still open is held, so a long text needs no more memory than its
// longest line.
class LineSplitter {
 public:
  // Calls `onLine(number, line)` for each line that `piece` completes; the
  // view is valid during the call.
  template <typename OnLine>
  void feed(std::string_view piece, OnLine&& onLine);
  // The text ended: its last line, when no line end closed it.
  template <typename OnLine>
  void finish(OnLine&& onLine);

 private:
  // Empties the open line; memory a very long line took goes back.
  void Release() {
    if (open_.capacity() > (1 << 20))
      std::string().swap(open_);
    else
      open_.clear();
  }

  std::string open_;         // the start of a line that no piece has ended yet
  bool afterCr_ = false;     // the last piece ended in CR: a LF next belongs to it
  std::int64_t number_ = 0;  // lines so far
};

template <typename OnLine>
void LineSplitter::feed(std::string_view piece, OnLine&& onLine) {
  std::size_t i = 0;
  const std::size_t n = piece.size();
  if (afterCr_ && n > 0) {
    afterCr_ = false;
    if (piece[0] == '\n') i = 1;
  }
  while (i < n) {
    std::size_t end = i;
    while (end < n && piece[end] != '\n' && piece[end] != '\r') ++end;
    if (end == n) {
      open_.append(piece.substr(i));
      return;
    }
    if (open_.empty()) {
      onLine(++number_, piece.substr(i, end - i));
    } else {
      open_.append(piece.substr(i, end - i));
      onLine(++number_, std::string_view(open_));
      Release();
    }
    if (piece[end] == '\r') {
      if (end + 1 == n)
        afterCr_ = true;
      else if (piece[end + 1] == '\n')
        ++end;
    }
    i = end + 1;
  }
}

template <typename OnLine>
void LineSplitter::finish(OnLine&& onLine) {
  if (!open_.empty()) onLine(++number_, std::string_view(open_));
  Release();
  afterCr_ = false;
}

}  // namespace telemetry
