#include "zeptool/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "zeptool/checker.h"
#include "zeptool/source_format.h"

namespace willasm::zeptool {

namespace {

constexpr const char* kUsage =
    "usage: zeptool pack SOURCE [-o FILE.ZEP]      readable source to template file\n"
    "       zeptool unpack FILE.ZEP [-o SOURCE]    template file to readable source\n"
    "       zeptool check [--explain] FILE.ZEP...  report what will not work as it looks\n";

std::optional<std::string> readFile(const std::string& path, std::ostream& err) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err << "zeptool: " << path << ": " << std::strerror(errno) << "\n";
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) {
    err << "zeptool: " << path << ": read error\n";
    return std::nullopt;
  }
  return bytes.str();
}

// Writes through a temporary name, so a failed run never leaves a partial
// file under the real one (the build would take it as up to date).
bool writeFile(const std::string& path, const std::string& bytes, std::ostream& err) {
  std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      err << "zeptool: " << temp << ": cannot write\n";
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    err << "zeptool: " << path << ": " << std::strerror(errno) << "\n";
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// "CMD INPUT [-o OUTPUT]": converts INPUT with convert and writes it.
template <typename Convert>
int convertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   Convert convert) {
  std::string input, output;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) output = args[++i];
    else if (input.empty() && args[i] != "-o") input = args[i];
    else {
      err << kUsage;
      return kExitUnreadable;
    }
  }
  if (input.empty()) {
    err << kUsage;
    return kExitUnreadable;
  }
  std::optional<std::string> bytes = readFile(input, err);
  if (!bytes) return kExitUnreadable;
  std::string result;
  try {
    result = convert(*bytes);
  } catch (const SourceError& e) {
    err << input << ":" << e.line() << ": " << e.message() << "\n";
    return kExitUnreadable;
  }
  if (output.empty()) {
    out.write(result.data(), static_cast<std::streamsize>(result.size()));
    out.flush();
    return out ? kExitClean : kExitUnreadable;
  }
  return writeFile(output, result, err) ? kExitClean : kExitUnreadable;
}

int checkCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool explain = false;
  std::vector<std::string> files;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--explain") explain = true;
    else files.push_back(args[i]);
  }
  if (files.empty()) {
    err << kUsage;
    return kExitUnreadable;
  }
  bool unreadable = false, found = false;
  for (const std::string& name : files) {
    std::optional<std::string> bytes = readFile(name, err);
    if (!bytes) {
      unreadable = true;
      continue;
    }
    if (explain) {
      out << name << ":\n";
      explainTemplate(*bytes, out);
    }
    for (const Finding& f : checkTemplate(*bytes)) {
      found = true;
      out << name << ": record " << f.record << ", block " << f.block << ": " << f.message
          << "\n";
    }
  }
  if (unreadable) return kExitUnreadable;
  return found ? kExitFindings : kExitClean;
}

}  // namespace

int zeptoolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string command = args.empty() ? "" : args[0];
  if (command == "pack")
    return convertCommand(args, out, err, [](const std::string& s) { return pack(s); });
  if (command == "unpack")
    return convertCommand(args, out, err, [](const std::string& s) { return unpack(s); });
  if (command == "check") return checkCommand(args, out, err);
  err << kUsage;
  return kExitUnreadable;
}

}  // namespace willasm::zeptool
