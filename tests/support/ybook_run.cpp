/*
 * Runs script text through the game's engine for tests. Load stores the text in the test's folder
 * and positions the engine at a label, Run steps it statement by statement, and Script does both.
 * They share the global Ybook and the form's ErrorCode, which Load clears first.
 */
#include "support/ybook_run.h"

#include "engine/u_loop.h"
#include "engine/u_ybook.h"

namespace testing_support {

ScriptRun::ScriptRun() : game(dir.AppDir()) { game.form().ClearFlagTables(); }

void ScriptRun::Load(const std::string& utf8, const std::string& label, const std::string& name) {
  std::string text;
  for (char c : Sj(utf8)) {
    if (c == '\n') text += "\r\n";
    else text.push_back(c);
  }
  dir.Write("emotion/" + name + ".ybk", text);
  f().ErrorCode = 0;
  Ybook->FileName = f().DataDir + name;
  Ybook->LoadedFile = "NASI";
  Ybook->Label = Sj(label);
  if (!Ybook->LoadScript()) return;
  Loop->ResetBlocks();
  Ybook->FindLabel();
}

int ScriptRun::Run(int limit) {
  int n = 0;
  // Stops at the limit, at an error or at the end of the lines. The count includes the statement
  // that raised the error.
  while (n < limit && f().ErrorCode == 0 &&
         Ybook->LineIndex != static_cast<int32_t>(Ybook->Lines.size())) {
    Ybook->StepStatement();
    ++n;
  }
  return n;
}

int ScriptRun::Script(const std::string& utf8, const std::string& label) {
  Load(utf8, label);
  return f().ErrorCode == 0 ? Run() : 0;
}

// `file` and `syntax` are inserted as given, while the message goes through Sj.
std::string ScriptRun::Report(int code, const std::string& file, int line,
                              const std::string& syntax, const std::string& messageUtf8) const {
  (void)code;
  const std::string br = "\n\r";
  return file + br + std::to_string(line) + Sj(" 行") + br + Sj("構文 [ ") + syntax + " ]" + br +
         br + Sj(messageUtf8);
}

}  // namespace testing_support
