// Runs YBOOK script text on a whole game state, statement by statement.
#pragma once
#include <string>

#include "support/harness.h"

namespace testing_support {

class ScriptRun {
 public:
  ScriptRun();
  // Writes emotion/<name>.ybk from UTF-8 lines joined by "\n" (written with
  // CR LF, in Shift-JIS), loads it, empties the blocks and finds the label.
  void Load(const std::string& utf8, const std::string& label = "#S",
            const std::string& name = "T");
  // Steps until an error is reported, the line after the last is reached
  // or `limit` statements ran; returns the statements run.
  int Run(int limit = 100000);
  // Load and Run.
  int Script(const std::string& utf8, const std::string& label = "#S");
  // The report SetYbookError gives for a script file name.
  std::string Report(int code, const std::string& file, int line, const std::string& syntax,
                     const std::string& messageUtf8) const;
  TMainForm& f() { return game.form(); }
  TempGame dir;
  Game game;
};

}  // namespace testing_support
