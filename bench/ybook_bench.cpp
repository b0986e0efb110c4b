// YBOOK statement loop: statements per second of flag arithmetic inside a
// WHILE loop with an IF/ELSE, against a script of comments only.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/u_loop.h"
#include "engine/u_ybook.h"
#include "player/main.h"

namespace {

// Takes the place of the window system: commands do nothing and queries return fixed values, so
// the loop runs without a display.
class NullPresenter : public IPresenter {
 public:
  bool MessageBox(BoxKind, const std::string&, BoxButtons) override { return true; }
  void Paint() override {}
  void SetTitle(const std::string&) override {}
  void SetCursor(int) override {}
  void SetActionEnabled(Action, bool) override {}
  void SetActionVisible(Action, bool) override {}
  void ShowAnswerBox(int) override {}
  void HideAnswerBox() override {}
  std::string AnswerText() override { return {}; }
  void ShowDialog(Dialog) override {}
  bool MenuBarShown() override { return true; }
  void ShowMenuBar(bool) override {}
  void InsertFontMenuItem(FontMenu, int, const std::string&) override {}
  void CheckFontMenuItem(FontMenu, int) override {}
  void SetMemoLog(const std::vector<std::string>&) override {}
  void AppendMemoText(const std::string&) override {}
  void SetMemoQuoteOnOpen() override {}
  void SetActionChecked(Action, bool) override {}
  bool ActionChecked(Action) override { return false; }
  void PrepareInfoForm(InfoKind, const std::string&, const std::string&,
                       const std::string&) override {}
  void ShowInfoForm() override {}
  void CloseMainWindow() override {}
};

class NullInput : public IInput {
 public:
  bool IsActive() override { return true; }
  bool KeyDown(int) override { return false; }
  bool KeyPressed(int) override { return false; }
  void CursorOffset(int& dx, int& dy) override { dx = dy = 0; }
};

// The record and the two objects that the statement loop uses.
struct Engine {
  NullPresenter presenter;
  NullInput input;
  // Members are built in the order they are declared and destroyed in reverse, so presenter and
  // input exist before form receives them and outlive it.
  TMainForm form{presenter, input};
  Engine() {
    // The engine reaches the record through this global, so it is set before the engine objects
    // are made.
    MainForm = &form;
    Ybook = new TYbook();
    Loop = new TLoop();
    form.ClearFlagTables();
    form.InitMessageTable();
  }
  // The body runs before the members are destroyed, so form still exists while Loop and Ybook are
  // deleted.
  ~Engine() {
    delete Loop;
    delete Ybook;
    Loop = nullptr;
    Ybook = nullptr;
    MainForm = nullptr;
  }
};

// One benchmark iteration is one StepStatement call. The lines are put into Ybook directly, so no
// script file is read.
void RunScript(benchmark::State& state, const std::vector<std::string>& lines) {
  Engine e;
  Ybook->Lines = lines;
  Ybook->Label = "#S";
  Ybook->FindLabel();
  // The position the label search leaves is kept as the restart point for each further pass.
  const int32_t start = Ybook->LineIndex;
  const auto end = static_cast<int32_t>(lines.size());
  int64_t statements = 0;
  for (auto _ : state) {
    // Past the last line the script is rewound and its block state cleared. This happens inside
    // the timed loop, so its small cost is part of the rate.
    if (Ybook->LineIndex == end) {
      Ybook->LineIndex = start;
      Loop->ResetBlocks();
    }
    Ybook->StepStatement();
    ++statements;
  }
  // A failed script would still produce a rate, so the result is rejected instead of reported.
  if (e.form.ErrorCode != 0) state.SkipWithError("the script reported an error");
  state.counters["statements/s"] =
      benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
}

void BM_CommentsOnly(benchmark::State& state) {
  std::vector<std::string> lines{"#S"};
  for (int i = 0; i < 64; ++i) lines.push_back("// a comment");
  RunScript(state, lines);
}
BENCHMARK(BM_CommentsOnly);

// Both branches run: &2 grows by 2 and reaches 500 after 250 passes, then pass 251 takes the ELSE
// and sets it back to 0. Each rewind runs the two assignments again, so the WHILE starts anew at
// 0.
void BM_WhileFlagArithmetic(benchmark::State& state) {
  RunScript(state, {
                       "#S",
                       "&1 = 0",
                       "&2 = 0",
                       "WHILE &1 < 1000 do {",
                       "  &1 = &1 + 1",
                       "  IF &2 < 500 then {",
                       "    &2 = &2 + 2",
                       "  } else {",
                       "    &2 = 0",
                       "  }",
                       "  INC& 3",
                       "}",
                   });
}
BENCHMARK(BM_WhileFlagArithmetic);

}  // namespace

BENCHMARK_MAIN();
