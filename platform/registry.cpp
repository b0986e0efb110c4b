/*
 * Keeps string values under registry-like keys in one INI file. No state is held between calls:
 * each lookup or change loads the whole file into a list of sections and works on that copy.
 * Changes reach the disk only when Save writes the full list back.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/paths.h"

namespace plat {
namespace {

struct Section {
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool Same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// "\Software\X\" and "Software\X" give the same section; an empty key gives the root's name alone.
std::string SectionName(RegRoot root, std::string_view key) {
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  std::string s = root == RegRoot::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
  if (!key.empty()) s += "\\" + std::string(key);
  return s;
}

std::string ConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute path counts; an empty or relative one falls back to the home folder.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/korvane";
  return HomeFolder() + "/.config/korvane";
}

void MakeDirs(const std::string& dir) {
  // For "/a/b" this makes "/a", then, once find returns npos, the whole path. The results are
  // ignored because mkdir also fails on folders that exist; Save reports what ReplaceNativeFile
  // returns.
  for (size_t pos = 1; pos != std::string::npos;) {
    pos = dir.find('/', pos + 1);
    mkdir(dir.substr(0, pos).c_str(), 0700);
  }
}

// A file that cannot be opened reads as an empty registry. Lines before the first section or
// without '=' are skipped and so do not come back on the next Save.
std::vector<Section> Load() {
  std::vector<Section> out;
  std::ifstream in(RegistryFile(), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      out.push_back({line.substr(1, line.size() - 2), {}});
      continue;
    }
    // The first '=' splits the line, so a value may contain more of them but a name may not.
    size_t eq = line.find('=');
    if (eq == std::string::npos || out.empty()) continue;
    out.back().values.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return out;
}

bool Save(const std::vector<Section>& sections) {
  std::string text;
  for (const Section& s : sections) {
    text += "[" + s.name + "]\n";
    for (const auto& [n, v] : s.values) text += n + "=" + v + "\n";
  }
  const std::string path = RegistryFile();
  MakeDirs(path.substr(0, path.rfind('/')));
  return ReplaceNativeFile(path, text, 0600);
}

// The pointer leads into `sections` and is stale once that vector grows.
Section* Find(std::vector<Section>& sections, const std::string& name) {
  for (Section& s : sections)
    if (Same(s.name, name)) return &s;
  return nullptr;
}

}  // namespace

std::string RegistryFile() { return ConfigDir() + "/registry.ini"; }

bool RegKeyExists(RegRoot root, std::string_view key) {
  std::vector<Section> all = Load();
  return Find(all, SectionName(root, key)) != nullptr;
}

bool RegReadString(RegRoot root, std::string_view key, std::string_view name, std::string& out) {
  std::vector<Section> all = Load();
  Section* s = Find(all, SectionName(root, key));
  if (!s) return false;
  for (const auto& [n, v] : s->values)
    if (Same(n, name)) {
      out = v;
      return true;
    }
  return false;
}

bool RegWriteString(RegRoot root, std::string_view key, std::string_view name,
                    std::string_view value) {
  // A line break would split the entry over two lines of the file, and a '=' in the name would
  // move the point where Load splits it.
  auto bad = [](std::string_view t) { return t.find_first_of("\r\n") != std::string_view::npos; };
  if (bad(name) || bad(value) || bad(key) || name.find('=') != std::string_view::npos ||
      key.find(']') != std::string_view::npos)
    return false;
  std::vector<Section> all = Load();
  const std::string sname = SectionName(root, key);
  Section* s = Find(all, sname);
  if (!s) {
    all.push_back({sname, {}});
    s = &all.back();
  }
  bool found = false;
  for (auto& [n, v] : s->values)
    if (Same(n, name)) {
      v = value;
      found = true;
      break;
    }
  if (!found) s->values.emplace_back(std::string(name), std::string(value));
  return Save(all);
}

bool RegDeleteKey(RegRoot root, std::string_view key) {
  std::vector<Section> all = Load();
  const std::string sname = SectionName(root, key);
  const size_t before = all.size();
  // Sections of the same name all go; subkeys are sections with longer names and stay.
  std::erase_if(all, [&](const Section& s) { return Same(s.name, sname); });
  // A key that was not there counts as deleted, and the file is not rewritten.
  if (all.size() == before) return true;
  return Save(all);
}

}  // namespace plat
