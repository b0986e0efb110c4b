// qmtsign: the publisher's side of the online update. Makes an Ed25519 key
// pair, and writes the signed version.txt of a release.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "platform/sjis.h"
#include "tools/tools_text.h"
#include "tools/update/signature.h"

namespace {

// A command-line front over the tools functions: main picks a command by its word and argument
// count, and the command's result becomes the exit code. Errors go to standard error, so standard
// output carries nothing but the version file and can be redirected. Signing checks the version,
// the name, the package and the key before it prints, so a refused run puts no half-made text on
// standard output.
constexpr const char* kUsage =
    "Usage: qmtsign keygen PRIVATE.pem PUBLIC.pem\n"
    "       qmtsign sign PRIVATE.pem VERSION PACKAGE > version.txt\n"
    "\n"
    "keygen makes a new Ed25519 key pair: the private key (readable by you\n"
    "alone; keep it off the server) and the public key, which goes into the\n"
    "game's update/data/ folder under the name that PUBKEY in UPDATE.INI gives.\n"
    "sign writes the version file of a release to standard output: VERSION (in\n"
    "hundredths: 150 is 1.50), the package's file name, length and SHA-256, and\n"
    "the signature over them. Put version.txt, news.txt and the package into the\n"
    "server folder that URL in UPDATE.INI names.\n";

// Gives the exit code 1, so a command can end with "return Fail(...)".
int Fail(const std::string& text) {
  std::fprintf(stderr, "qmtsign: %s\n", text.c_str());
  return 1;
}

// O_EXCL makes the call fail if the path exists, so an existing key is not overwritten. The mode
// applies from the moment of creation; the umask can only narrow it.
bool WriteNew(const char* path, const std::string& data, int mode) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, mode);
  if (fd < 0) return false;
  const bool ok = plat::WriteAll(fd, data);
  // close comes first so that it runs even after a failed write, and its own result can reveal a
  // late write error.
  return close(fd) == 0 && ok;
}

bool ReadNative(const char* path, std::string& out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // fread gives 0 both at the end and on an error; only ferror tells them apart.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

int KeyGen(const char* privatePath, const char* publicPath) {
  std::string priv, pub;
  if (!tools::MakeKeyPair(priv, pub)) return Fail("cannot make a key pair");
  if (!WriteNew(privatePath, priv, 0600))
    return Fail(std::string(privatePath) + ": cannot create (it must not exist yet)");
  if (!WriteNew(publicPath, pub, 0644)) {
    // A private key left behind would make the next try with the same names fail.
    unlink(privatePath);
    return Fail(std::string(publicPath) + ": cannot create (it must not exist yet)");
  }
  return 0;
}

int Sign(const char* privatePath, const char* versionText, const char* package) {
  std::string pem;
  if (!ReadNative(privatePath, pem)) return Fail(std::string(privatePath) + ": cannot read");
  char* end = nullptr;
  const long version = std::strtol(versionText, &end, 10);
  // Refuses empty text, trailing characters and values outside 1 to 2147483647; "1.50" stops at
  // the point and is refused.
  if (!*versionText || *end || version <= 0 || version > 0x7FFFFFFF)
    return Fail("VERSION must be a whole number of hundredths, such as 150 for 1.50");
  const char* slash = std::strrchr(package, '/');
  const std::string name = slash ? slash + 1 : package;
  tools::ReleaseStatement s;
  s.version = static_cast<int32_t>(version);
  s.fileName = plat::Utf8ToSjis(name);
  // The round trip catches characters that Shift-JIS cannot hold. A line break or quote would
  // upset the KEY=value lines below.
  if (plat::SjisToUtf8(s.fileName) != name || !tools::IsPlainFileName(s.fileName) ||
      s.fileName.find_first_of("\r\n\"") != std::string::npos)
    return Fail(name + ": the package's name must be a plain file name in Shift-JIS characters");
  std::string native = package;
  std::string sjisPath = plat::Utf8ToSjis(native);
  // Replacing bytes is sound here because a Shift-JIS trail byte starts at 0x40 and so is not "/"
  // (0x2F).
  for (char& c : sjisPath)
    if (c == '/') c = '\\';
  if (!tools::HashFile(sjisPath, s.sha256, s.length)) return Fail(native + ": cannot read");
  const std::string signature = tools::SignStatement(s, pem);
  if (signature.empty()) return Fail(std::string(privatePath) + ": not an Ed25519 private key");
  const std::string text = "[VERSION]\r\nVERSION=" + std::to_string(s.version) +
                           "\r\nFILENAME=" + s.fileName + "\r\nLENGTH=" + std::to_string(s.length) +
                           "\r\nSHA256=" + s.sha256 + "\r\nSIGNATURE=" + signature + "\r\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Output is buffered, so a full disk may show only at the flush.
  return std::fflush(stdout) == 0 ? 0 : Fail("cannot write the version file");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "keygen") == 0) return KeyGen(argv[2], argv[3]);
  if (argc == 5 && std::strcmp(argv[1], "sign") == 0) return Sign(argv[2], argv[3], argv[4]);
  // Asked-for help goes to standard output with code 0; a wrong command line gets the same text on
  // standard error with code 1.
  const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  std::fputs(kUsage, help ? stdout : stderr);
  return help ? 0 : 1;
}
