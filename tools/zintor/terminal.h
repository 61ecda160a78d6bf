// The terminal side of the long-running commands: a progress line that is
// rewritten in place on a terminal, and the q key.
#pragma once

#include <memory>
#include <string>

namespace zintor_cli {

bool StdoutIsTerminal();

class ProgressLine {
 public:
  ProgressLine();
  // Rewrites the line on a terminal; prints nothing otherwise.
  void Update(const std::string& text);
  // Ends the line and prints the summary in any case.
  void Finish(const std::string& summary);

 private:
  bool terminal_;
  bool shown_ = false;
};

// Puts a terminal's standard input into single-key mode for its lifetime and
// turns Ctrl-C into a quit request, so the camera is released normally.
class KeyWatch {
 public:
  KeyWatch();
  ~KeyWatch();
  KeyWatch(const KeyWatch&) = delete;
  KeyWatch& operator=(const KeyWatch&) = delete;

  // True once q (or Ctrl-D) was read or an interrupt arrived.
  bool QuitRequested();

 private:
  bool active_ = false;
  bool quit_ = false;
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace zintor_cli
