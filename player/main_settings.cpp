// Game.ini section SYSTEM and the seen-flag file MesFlag.mfg.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "engine/u_ybook.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "player/main.h"
#include "platform/sjis_text.h"

namespace {

// Bounds both the writer and the reader of the run file, so no run may carry the index past it.
constexpr int kMesFlagCount = 10401;

const std::string& DefaultGothic() {
  static const std::string s = SJ("ＭＳ Ｐゴシック");
  return s;
}
const std::string& DefaultMincho() {
  static const std::string s = SJ("ＭＳ Ｐ明朝");
  return s;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Checks the item of FontList that equals `face`, or the default item 0
// (and the default face) when none does or the face is the default.
void CheckFontItem(TMainForm& f, FontMenu menu, std::string& face, const std::string& def) {
  // Menu item 0 is the default face, so list entries sit one higher: a match at FontList[2] checks
  // item 3.
  bool matched = false;
  for (size_t i = 0; i < f.FontList.size(); ++i) {
    if (f.FontList[i] == face) {
      f.presenter.CheckFontMenuItem(menu, int(i) + 1);
      matched = true;
    }
  }
  // A face missing from FontList is replaced in the caller's member too, so the next WriteGameIni
  // stores the default name. An empty list therefore resets both fonts.
  if (!matched || face == def) {
    f.presenter.CheckFontMenuItem(menu, 0);
    face = def;
  }
}

}  // namespace

// Without a save folder every setting keeps its present value. FontList has to be filled before
// the call, because the font names read here are checked against it.
void TMainForm::ReadGameIni() {
  if (!plat::DirectoryExists(SaveDir)) return;
  const plat::IniFile ini(SaveDir + "Game.ini");
  FullScreen = ini.ReadBool("SYSTEM", "FULLSCREEN", false) ? 1 : 0;
  const bool viewSkip = ini.ReadBool("SYSTEM", "VIEWSKIP1", false);
  presenter.SetActionChecked(Action::ViewSkip, viewSkip);
  const bool viewSkipAll = ini.ReadBool("SYSTEM", "VIEWSKIP2", false);
  presenter.SetActionChecked(Action::ViewSkipYaya, viewSkipAll);
  CtrlSkipEnabled = ini.ReadBool("SYSTEM", "CTRLSKIP", false) ? 1 : 0;
  presenter.SetActionChecked(Action::CTRLSkip, CtrlSkipEnabled != 0);
  GothicFont = ini.ReadString("SYSTEM", "FONTG", DefaultGothic());
  MinchoFont = ini.ReadString("SYSTEM", "FONTM", DefaultMincho());
  ViewSkipAll = viewSkipAll ? 1 : 0;
  ViewSkip = viewSkip ? 1 : 0;
  CheckFontItem(*this, FontMenu::Gothic, GothicFont, DefaultGothic());
  CheckFontItem(*this, FontMenu::Mincho, MinchoFont, DefaultMincho());
  // The stored setting becomes a request: FullScreen goes back to 0 and AltEnterRequest is raised
  // instead.
  if (FullScreen) {
    FullScreen = 0;
    AltEnterRequest = 1;
  }
}

bool TMainForm::WriteGameIni() {
  if (!plat::DirectoryExists(SaveDir)) return true;
  // One write of the file for all the keys.
  auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
  bool ok = plat::IniFile(SaveDir + "Game.ini")
                .WriteStrings("SYSTEM", {{"FULLSCREEN", flag(FullScreen != 0)},
                                         {"VIEWSKIP1", flag(presenter.ActionChecked(Action::ViewSkip))},
                                         {"VIEWSKIP2", flag(presenter.ActionChecked(Action::ViewSkipYaya))},
                                         {"FONTG", Quoted(GothicFont)},
                                         {"FONTM", Quoted(MinchoFont)},
                                         {"CTRLSKIP", flag(CtrlSkipEnabled != 0)}});
  // The dialogs' keys that could not be written when they closed.
  std::vector<std::string> sections;
  // The names are copied first because WriteDialogKeys erases a section from unwrittenKeys_ when
  // its write succeeds, which would break a loop running over that list.
  for (const auto& s : unwrittenKeys_) sections.push_back(s.first);
  // The call stands left of the && so that each section is tried even after an earlier write
  // failed.
  for (const auto& section : sections) ok = WriteDialogKeys(section, {}) && ok;
  return ok;
}

// Lays the new keys over those still held for the section and writes them together. With X=10 and
// Y=20 held and X=15 passed, X=15 and Y=20 are written. Success drops the held entry, failure
// keeps the merged set for the next try; empty keys just retry what is held.
bool TMainForm::WriteDialogKeys(const std::string& section, const IniKeys& keys) {
  if (!plat::DirectoryExists(SaveDir)) return true;
  auto held = std::find_if(unwrittenKeys_.begin(), unwrittenKeys_.end(),
                           [&](const auto& s) { return s.first == section; });
  IniKeys all = held == unwrittenKeys_.end() ? IniKeys() : held->second;
  for (const auto& entry : keys) {
    auto same = std::find_if(all.begin(), all.end(),
                             [&](const auto& k) { return k.first == entry.first; });
    if (same == all.end()) {
      all.push_back(entry);
    } else {
      same->second = entry.second;
    }
  }
  if (plat::IniFile(SaveDir + "Game.ini").WriteStrings(section, all)) {
    if (held != unwrittenKeys_.end()) unwrittenKeys_.erase(held);
    return true;
  }
  if (held == unwrittenKeys_.end()) {
    unwrittenKeys_.emplace_back(section, std::move(all));
  } else {
    held->second = std::move(all);
  }
  return false;
}

// A held value wins over the file, which still has the older one. Held text that does not start
// with a number reads as 0, not as def.
int TMainForm::ReadDialogKey(const std::string& section, const std::string& key, int def) const {
  for (const auto& [name, keys] : unwrittenKeys_) {
    if (name != section) continue;
    for (const auto& [k, value] : keys)
      if (k == key) return std::atoi(value.c_str());
  }
  return plat::IniFile(SaveDir + "Game.ini").ReadInteger(section, key, def);
}

// With the first two flags set, the next three clear and the rest set, the runs are 2, 3 and
// 10396. If the first flag is clear, a run of 0 comes first: all flags clear gives 0 and 10401,
// the bytes 00 00 A1 28.
bool TMainForm::SaveMesFlags(const std::string& name) {
  if (!plat::DirectoryExists(SaveDir)) return true;
  // Alternating runs, the first of set flags; each run as 16 bits,
  // little-endian. A run never exceeds the 10401 flags.
  std::string data;
  auto put = [&data](int run) {
    data += static_cast<char>(run & 0xFF);
    data += static_cast<char>((run >> 8) & 0xFF);
  };
  uint8_t value = 1;
  int count = 0;
  for (int i = 0; i < kMesFlagCount; ++i) {
    if ((MesFlags[i] != 0) == (value != 0)) {
      ++count;
    } else {
      put(count);
      count = 1;
      value = 1 - value;
    }
  }
  // The loop stores a run only when the value changes, so the last one is still pending here.
  put(count);
  return plat::ReplaceWholeFile(SaveDir + name, data);
}

// A missing folder or file counts as success and changes no flag. Flags beyond the last run of a
// short file also keep their values, so the caller clears them beforehand.
bool TMainForm::LoadMesFlags(const std::string& name) {
  if (!plat::DirectoryExists(SaveDir)) return true;
  const std::string path = SaveDir + name;
  if (!plat::FileExists(path)) return true;
  std::FILE* file = std::fopen(plat::NativePath(path).c_str(), "rb");
  if (!file) return false;
  int index = 0;
  uint8_t value = 1;
  bool ok = true;
  unsigned char buf[4096];
  // If a read ends after 5 bytes, two runs are used and the fifth byte moves to buf[0]; the next
  // read continues at buf[1].
  size_t kept = 0;  // a byte of a run left over from the previous chunk
  for (;;) {
    const size_t n = std::fread(buf + kept, 1, sizeof buf - kept, file);
    if (n == 0) {
      if (std::ferror(file) || kept != 0) ok = false;  // failure, or half a run
      break;
    }
    const size_t have = kept + n;
    size_t pos = 0;
    bool overflow = false;
    for (; pos + 1 < have; pos += 2) {
      const int run = buf[pos] | (buf[pos + 1] << 8);
      // Tested before any flag is written, since two bytes can state a run of up to 65535.
      if (run > kMesFlagCount - index) {
        // Take the flags that fit; the rest of the file is not read.
        for (; index < kMesFlagCount; ++index) MesFlags[index] = value;
        overflow = true;
        break;
      }
      for (int k = 0; k < run; ++k) MesFlags[index++] = value;
      // Flips after a run of 0 as well, which is how a leading 0 makes the first flags clear.
      value = 1 - value;
    }
    if (overflow) {
      ok = false;
      break;
    }
    kept = have - pos;
    if (kept) buf[0] = buf[pos];
  }
  std::fclose(file);
  return ok;
}

void TMainForm::StrSave(int32_t n) {
  const std::string syntax = Ybook->Label + " [StrSave]";
  if (!IsStrFlagIndex(n)) {
    SetYbookError(erFlagRange, Ybook->FileName, Ybook->LineIndex, syntax);
    return;
  }
  // Here a missing folder is a script error, while the other writers in this unit return true for
  // it.
  if (!plat::DirectoryExists(SaveDir)) {
    SetYbookError(erNoSaveFolder, Ybook->FileName, Ybook->LineIndex, syntax);
    return;
  }
  plat::IniFile ini(SaveDir + "Game.ini");
  // The script goes on; the player is told that the value was not kept.
  if (!ini.WriteString("STRFLAG", std::to_string(n), Quoted(StrFlags[n]))) TellGameIniFailure();
}

void TMainForm::TellGameIniFailure() {
  presenter.MessageBox(IPresenter::BoxKind::Warning, SJ("エラー : Game.ini の保存に失敗しました."),
                       IPresenter::BoxButtons::Ok);
}

// An index out of range sets the script error and leaves the string flags untouched.
void TMainForm::StrLoad(int32_t n, const std::string& def) {
  if (!IsStrFlagIndex(n)) {
    SetYbookError(erFlagRange, Ybook->FileName, Ybook->LineIndex, Ybook->Label + " [StrLoad]");
    return;
  }
  const plat::IniFile ini(SaveDir + "Game.ini");
  StrFlags[n] = ini.ReadString("STRFLAG", std::to_string(n), def);
}
