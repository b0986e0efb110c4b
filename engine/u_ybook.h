// YBOOK interpreter: the running script file, executed one statement per call.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TYbook {
 public:
  TYbook();
  virtual ~TYbook();

  std::vector<std::string> Tokens;
  std::vector<std::string> Lines;
  std::string FileName;
  int32_t LineIndex = 0;
  std::string Label;
  std::string LoadedFile;
  int32_t SceneMesFlag = 0;
  uint8_t XbookLoaded = 0;
  std::vector<std::string> CallFiles, CallLabels, CallLines, CallDepths, CallBlockLines,
      CallBlockKinds;

  // Number of entries of the statement table.
  static constexpr int kStatementCount = 38;
  // The statement table, in statement number order (1..38 at 0..37).
  static const char* const StatementKeywords[kStatementCount];

  // ---- Script files, labels and the statement loop ----
  void ResetYbook();
  // Makes Lines hold the file FileName (completing its extension); false
  // after a reported read failure.
  bool LoadScript();
  // Reads the data file name (extension completed as LoadScript does) into
  // lines, without reports.
  bool LoadScriptInto(const std::string& name, std::vector<std::string>& lines);
  // Some line of lines starts with the label (ASCII case-insensitive).
  static bool HasLabel(const std::string& label, const std::vector<std::string>& lines);
  // Error 7 unless count > bound.
  bool CheckArgCount(int32_t count, int32_t bound, const std::string& syntax);
  // LineIndex := the line after the line carrying Label; error 2 if none.
  void FindLabel();
  // Executes the statement at LineIndex.
  void StepStatement();

  // Splits a line into tokens; an empty result becomes the single token "//".
  static void SplitLine(const std::string& line, std::vector<std::string>& tokens);
  // The first token of a line (the same rule, without building the rest).
  static std::string FirstToken(const std::string& line);
  // Statement number of a first token: 1..38, or 0 for none.
  static int32_t StatementNumber(const std::string& token);
  // ASCII case-insensitive equality (only A-Z and a-z are folded).
  static bool SameText(const std::string& a, const char* b);
  static bool SameText(const std::string& a, const std::string& b);
  // Integer conversion of an index text: optional blanks and sign, decimal
  // or hexadecimal ("$", "x", "0x"); def when the text is no 32-bit number.
  static int32_t StrToIntDef(const std::string& text, int32_t def);

  // ---- Flag statements and substitution ----
  // Replaces number ("&n") and message ("%n") flag references by their
  // values; the result ends with one appended blank.
  std::string SubstituteFlags(const std::string& text) const;
  // Replaces string flag references ("$n") by the flags' values.
  std::string SubstituteStrFlags(const std::string& text) const;
  void AssignIntFlag(const std::string& first, const std::string& second,
                     const std::string& line);
  void AssignMesFlag(const std::string& first, const std::string& second,
                     const std::string& line);
  void AssignStrFlag(const std::string& first, const std::string& second,
                     const std::string& line);
  void IncIntFlag(const std::string& index);
  void DecIntFlag(const std::string& index);
  void RandomIntFlag(const std::string& index, const std::string& range);
  void SetStrFlag(const std::string& index, const std::string& text);
  void ConcatStrFlags(const std::string& dest, const std::string& first,
                      const std::string& second);
  void CopyInstallName(const std::string& index);
  void ClearMesFlags();
  void ClearMapFlags();
  // The syntax text "Label [word]" of flag reports.
  std::string LabelSyntax(const std::string& word) const;
  // The target index of an assignment line with its "=" checked; -1 after
  // reporting error 10 or 11.
  int32_t AssignTarget(const std::string& first, const std::string& second,
                       bool (*inRange)(int32_t));
  // Evaluates the assigned expression; false after reporting error 9.
  bool EvaluateAssigned(const std::string& line, int32_t& value);

  // ---- Blocks ----
  void ExecIf(const std::string& t1, const std::string& t2, const std::string& t3,
              const std::string& t4, const std::string& t5);
  void ExecWhile(const std::string& t1, const std::string& t2, const std::string& t3,
                 const std::string& t4, const std::string& t5);
  // After a false IF: enters the else part when the closing line is
  // "} else {"; false when the block stack is full (nothing entered).
  bool CheckElseBranch();
  void ExecCloseBrace(int32_t count, const std::string& second);
  void ExecBreak();
  void ExecContinue();

  // ---- Jumps, sub-calls and scene calls ----
  void ClearCallStack();
  bool GotoLabel();
  void PushCall();
  bool PopCall();

  // ---- System statements ----
  // SAVE and SAVE_POINT: the resume place, the flag snapshot, the comment
  // and the category path of the next save.
  void RecordSavePoint();
  // CAPTION with a string flag: false after reporting error 8.
  bool CheckCaptionFlag(int32_t& index);
  void SetSourceMenu();
  // SYSTEMMENU: false after reporting error 8.
  bool ApplySystemMenu();
  void SetSlideKeyFlag();
  void ExecCardSelect();

  // ---- Statement handlers, one per table entry ----
  void StComment();
  void StEnd();
  void StXbook();
  void StSelect();
  void StIf();
  void StWhile();
  void StYbook();
  void StInc();
  void StDec();
  void StSave();
  void StClearMessageFlag();
  void StRandom();
  void StStrFlag();
  void StMesFlag();
  void StIntFlag();
  void StCloseBrace();
  void StBreak();
  void StContinue();
  void StKeywordFile();
  void StCopyright();
  void StInKey();
  void StOpenSource();
  void StExStrIn();
  void StCaption();
  void StStrSave();
  void StStrLoad();
  void StSavePoint();
  void StSlideKeyChk();
  void StMapSelect();
  void StSystemMenu();
  void StSelectGraph();
  void StClearMapFlag();
  void StCardSelect();
  void StExStrComp();
  void StTitleReset();
  void StYbsub();
  void StReturn();
  void StInstStr();

 private:
  // Tokens and statement number of each line, kept with the line's text so
  // that a changed line is split again.
  struct CachedLine {
    bool valid = false;
    int32_t statement = 0;
    std::string text;
    std::vector<std::string> tokens;
  };
  std::vector<CachedLine> lineCache_;
};
