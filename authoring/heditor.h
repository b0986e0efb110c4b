// The memo editor's text control without a window: the text as the
// Shift-JIS bytes it was read or typed as, its rows after word wrap (a fixed
// number of bytes per row with the punctuation rules), the caret and the
// selection, edits with indenting and undo, and the colours of the notes'
// markup. The widget (authoring/qt/heditor_view) only draws and forwards
// input.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hed {

// ---- Word wrap ----------------------------------------------------------------

struct WrapOption {
  int WrapByte = 60;              // columns per row; a double-byte character takes two
  bool WordBreak = true;          // a run of half-width letters and digits stays whole
  bool FollowRetMark = true;      // the return mark hangs past the edge of a full row
  bool FollowPunctuation = true;  // PunctuationStr hangs past the edge
  // A character of FollowStr that would start a row: on, it is pulled up
  // past the edge; off, the character before it goes down with it.
  bool Leading = false;
  std::string FollowStr;       // may not start a row
  std::string LeadStr;         // may not end a row
  std::string PunctuationStr;  // may hang past the edge
};

// The memo editor's settings.
WrapOption MemoWrapOption();
constexpr int kTabSpaceCount = 4;
constexpr size_t kUndoListMax = 64;

// Columns of the character at `i` when it starts at column `col` of its
// row: a tab runs to the next tab stop, a double-byte character takes two.
int CharColumns(std::string_view line, size_t i, int col, int tabSize = kTabSpaceCount);

// The offsets in `line` (one line without its break) at which its rows
// start; the first is 0. A line that exactly fills its last row gets an
// empty row after it when FollowRetMark is off (`lineEnds` false for the
// last line of the text, which has no return mark).
std::vector<size_t> WrapLine(std::string_view line, const WrapOption& o, bool lineEnds = true,
                             int tabSize = kTabSpaceCount);
// The row starts of `line` after an edit replaced the bytes [at, at +
// removed) of the line that `oldStarts` were the row starts of with
// `inserted` bytes: what WrapLine gives, wrapping only the rows around the
// edit; `wrapped` receives how many bytes were wrapped again.
std::vector<size_t> WrapLineAgain(std::string_view line, const WrapOption& o, bool lineEnds,
                                  const std::vector<size_t>& oldStarts, size_t at, size_t removed,
                                  size_t inserted, int tabSize = kTabSpaceCount,
                                  size_t* wrapped = nullptr);
// The row starts after such an edit as what changed: the first `kept` old
// ones stay, `middle` follow, then the old ones from `tailFrom` on, moved by
// the edit; `wrapped` bytes were wrapped again.
struct LineRewrap {
  size_t kept = 1;
  std::vector<size_t> middle;
  size_t tailFrom = 0;
  size_t wrapped = 0;
};
LineRewrap RewrapLine(std::string_view line, const WrapOption& o, bool lineEnds,
                      const std::vector<size_t>& oldStarts, size_t at, size_t removed,
                      size_t inserted, int tabSize = kTabSpaceCount);

// ---- Colours of the notes ------------------------------------------------------

enum Style : uint8_t {
  stPlain,
  stComment,   // "<!--" .. "-->", "<date>" .. "</date>": gray
  stHeading,   // "<h1>" .. "</h1>" and the other levels: maroon, bold
  stKeyword,   // "【" .. "】": green, bold
  stQuote,     // "<quote>" .. "</quote>": teal
  stMemo,      // "<memo>" .. "</memo>": teal, bold
  stReserved,  // reserved words: blue
  stUrl,       // addresses: navy, underlined
};
// One style per byte of `line`. `state` carries an open bracket pair from
// the line before (-1 none) and receives the state after the line.
std::vector<uint8_t> StyleLine(std::string_view line, int& state);
// The same into `styles`, whose room is used again.
void StyleLine(std::string_view line, int& state, std::vector<uint8_t>& styles);

// ---- The text ------------------------------------------------------------------

// A character as Unicode, 0 when it is no Shift-JIS character (a byte
// that is neither one nor the start of one, or an unmapped code).
char32_t Unicode(std::string_view text, size_t i, size_t length);
// A control code shown as such: bytes 0..31 but tab, and 127.
inline bool IsControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

struct Row {
  int line = 0;          // index of the line (the text split at its breaks)
  size_t start = 0;      // offset of its first byte
  size_t end = 0;        // offset after its last byte (the line break excluded)
  bool lineEnd = false;  // the last row of its line
};

class Document {
 public:
  explicit Document(WrapOption wrap = MemoWrapOption());

  // The whole text, byte for byte as read, typed or pasted. Line breaks are
  // CR LF, CR or LF.
  const std::string& Text() const { return text_; }
  // Replaces the text; no undo, the caret at the start. The break the text
  // uses most (CR LF when it has none, or on a tie) becomes the one that
  // Enter, appends and the view's typed, pasted and set texts make.
  void SetText(std::string text);
  const std::string& LineBreak() const { return lineBreak_; }
  // `s` with each of its breaks (CR LF, CR or LF) made LineBreak().
  std::string WithLineBreaks(std::string_view s) const;
  // The lines: the text split at its breaks; a final break adds no line.
  std::vector<std::string> Lines() const;
  // CR LF after every line.
  void SetLines(const std::vector<std::string>& lines);
  // Adds `text` as lines after the last one (a break first when the text
  // does not end in one, a break after it), its breaks made LineBreak(), one
  // step of undo; the caret ends after it.
  void Append(std::string_view text);
  int LineCount() const { return int(lineStarts_.size()); }  // with a last, empty line
  size_t LineStart(int line) const { return lineStarts_[size_t(line)]; }
  size_t LineEnd(int line) const;  // before its break
  int LineOf(size_t offset) const;

  // Rows after word wrap.
  int RowCount() const { return int(rows_.size()); }
  const Row& RowAt(int row) const { return rows_[size_t(row)]; }
  int FirstRowOfLine(int line) const;
  // The row an offset is shown on; at a wrap the offset belongs to the row
  // it starts, unless `upstream` puts it at the end of the row before.
  int RowOf(size_t offset, bool upstream = false) const;
  // Display column of an offset within its row, and the nearest character
  // boundary of a row at a column.
  int ColumnOf(size_t offset, int row) const;
  size_t OffsetAt(int row, int column) const;

  // Character boundaries; a CR LF pair is one step.
  size_t Next(size_t offset) const;
  size_t Prev(size_t offset) const;
  // The character boundary at or before `offset`.
  size_t Snap(size_t offset) const;

  // ---- Caret and selection ----
  size_t Caret() const { return caret_; }
  size_t Anchor() const { return anchor_; }
  size_t SelStart() const { return std::min(caret_, anchor_); }
  size_t SelEnd() const { return std::max(caret_, anchor_); }
  bool HasSelection() const { return caret_ != anchor_; }
  std::string SelText() const { return text_.substr(SelStart(), SelEnd() - SelStart()); }
  // Both snapped to character boundaries.
  void SetSelection(size_t anchor, size_t caret);
  void SetCaret(size_t offset, bool extend = false);
  int CaretRow() const { return RowOf(caret_, upstream_); }
  int CaretColumn() const { return ColumnOf(caret_, CaretRow()); }
  // Caret to a row and column (the nearest boundary); keeps the column for
  // later moves up and down.
  void SetCaretRowColumn(int row, int column, bool extend = false);
  // Whole rows from..to (either order): from the start of the first to the
  // start of the row after the last (its break included).
  void SelectRows(int from, int to);

  // Caret moves; `extend` keeps the anchor.
  void MoveLeft(bool extend);
  void MoveRight(bool extend);
  void MoveUp(bool extend, int rows = 1);
  void MoveDown(bool extend, int rows = 1);
  void MoveRowStart(bool extend);
  void MoveRowEnd(bool extend);
  void MoveTextStart(bool extend);
  void MoveTextEnd(bool extend);
  void MoveWordLeft(bool extend);
  void MoveWordRight(bool extend);
  // The run of one kind of characters around an offset (double click).
  void SelectWord(size_t offset);

  // ---- Edits (each one step of undo) ----
  // Replaces the selection (or inserts at the caret); the caret ends after
  // the new text. `typing` lets consecutive typed characters undo as one.
  void Replace(std::string_view s, bool typing = false);
  // Replaces the whole text by `text`, one step of undo (which keeps only
  // the part that differs); the caret ends at `caret`.
  void Rewrite(std::string_view text, size_t caret);
  // Enter: a line break, then the blanks that indent the line up to the
  // caret.
  void NewLine();
  // Tab: with a selection, every selected line gets a tab in front;
  // without one, a tab is typed.
  void Tab();
  // Shift+Tab: every line of the selection (or the caret's line) loses one
  // indent: a leading tab, or blanks up to the tab width.
  void Unindent();
  // Backspace: the selection, or the character before the caret; within
  // the blanks that indent a line, back to the previous tab stop.
  void Backspace();
  // Delete: the selection, or the character after the caret.
  void Delete();
  // Moves (or copies) the selection to `offset`; the moved text is then
  // selected. A move into the selection itself does nothing.
  void DropSelection(size_t offset, bool copy);

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  bool Undo() { return Replay(true); }
  bool Redo() { return Replay(false); }
  // Ends the current typing run, so the next typed character undoes apart.
  void BreakTyping() { typingRun_ = false; }

  // Lines the last change of the text wrapped again (all of them after
  // SetText; only the edited ones after an edit).
  int LastLayoutLines() const { return lastLayoutLines_; }
  // Bytes of text the last change wrapped again.
  size_t LastWrapBytes() const { return lastWrapBytes_; }
  // Counts changes of the text, so a view knows when to redraw.
  uint64_t Version() const { return version_; }
  // Called after every change of the text.
  std::function<void()> changed;
  // Styles of a line's bytes.
  const std::vector<uint8_t>& LineStyles(int line);

 private:
  struct Op {
    size_t at;
    std::string removed, inserted;
  };
  struct Step {
    std::vector<Op> ops;
    size_t anchorBefore, caretBefore, anchorAfter, caretAfter;
  };
  void Apply(Op& op, bool reverse);
  // Counts a change of the text and tells `changed`.
  void Bump();
  // Takes back the last step (undo) or does the last undone one again.
  bool Replay(bool undo);
  void Splice(size_t at, size_t removeLength, std::string_view insert);
  // Lines and rows anew; styles of the first `keepStyles` lines stay.
  void Relayout(size_t keepStyles = 0);
  // Lines and rows after [at, at + removed) became `inserted` bytes: only
  // the lines the edit touched wrap again; styles before it stay.
  void RelayoutEdit(size_t at, size_t removed, size_t inserted);
  // Line starts after the breaks in [from, to), appended to `starts`.
  void ScanBreaks(size_t from, size_t to, std::vector<size_t>& starts) const;
  // Rows of lines [first, end), appended.
  void WrapLines(int first, int end, std::vector<Row>& rows, std::vector<int>& firstRows);
  // Rows of `line` (rows [rowsBegin, rowsEnd) before) after an edit inside
  // it, wrapped again around the edit; the rows after them move.
  void RelayoutRowsOfLine(int line, int rowsBegin, int rowsEnd, size_t at, size_t removed,
                          size_t inserted);
  // The rows of `line` that start at `starts` (offsets in the line).
  void AddRows(int line, const std::vector<size_t>& starts, std::vector<Row>& rows,
               std::vector<int>& firstRows) const;
  void DropStyles(size_t keepStyles);
  // Styles of a line edited inside, when it was styled.
  void RestyleLine(int line);
  void Record(Step step, bool typing);
  // Edits with undo: replaces [at, at + length) by s as part of `step`.
  void Edit(Step& step, size_t at, size_t length, std::string_view s);
  // Lines touched by the selection (a selection ending at a line start
  // leaves that line out).
  void SelectedLines(int& first, int& last) const;

  WrapOption wrap_;
  std::string text_;
  std::string lineBreak_ = "\r\n";
  std::vector<size_t> lineStarts_;
  std::vector<Row> rows_;
  size_t caret_ = 0, anchor_ = 0;
  bool upstream_ = false;  // the caret shows at the end of the row before
  int wantColumn_ = -1;    // column kept by moves up and down
  std::deque<Step> undo_, redo_;
  bool typingRun_ = false;
  uint64_t version_ = 0;
  int lastLayoutLines_ = 0;
  size_t lastWrapBytes_ = 0;
  std::vector<int> lineFirstRow_;
  std::vector<std::vector<uint8_t>> styleCache_;  // lines styled so far
  std::vector<int> styleStates_;                  // the open pair after each
  std::vector<uint8_t> spareStyles_;              // room of dropped styles
};

}  // namespace hed
