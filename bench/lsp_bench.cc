// zeptool lsp on a template source of 100 KB: the time from a change sent
// to the diagnostics published for it, through the real program's pipes,
// as an editor sees it while the author types.
//
// Row:
//   BM_LspChange/100  a one-character change to the middle of a 100 KB
//                     source (the example will's blocks over and over);
//                     real_time is the change-to-diagnostics time
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/child_process.h"

namespace willasm::bench {
namespace {

using nlohmann::json;

std::string framed(const json& m) {
  std::string body = m.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The next message the server writes.
json nextMessage(test::ChildProcess& server) {
  std::string headers = server.readUntil("\r\n\r\n");
  std::size_t at = headers.find("Content-Length: ");
  if (at == std::string::npos) return nullptr;
  return json::parse(server.read(std::stoul(headers.substr(at + 16))));
}

json nextDiagnostics(test::ChildProcess& server) {
  for (json m = nextMessage(server); !m.is_null(); m = nextMessage(server))
    if (m.value("method", "") == "textDocument/publishDiagnostics") return m;
  return nullptr;
}

// The example will's blocks, without its end record, repeated to kb KB,
// then the end record.
std::string sourceOf(std::size_t kb) {
  std::ifstream in(std::string(WILLASM_SOURCE_DIR) + "/examples/templates/WILL.zsrc");
  std::ostringstream s;
  s << in.rdbuf();
  std::string will = s.str();
  std::string blocks = will.substr(0, will.rfind("##!"));
  std::string out;
  while (out.size() < kb * 1024) out += blocks;
  return out + "##!\n\\|\n";
}

void BM_LspChange(benchmark::State& state) {
  const std::string uri = "file:///bench/WILL.zsrc";
  std::string source = sourceOf(static_cast<std::size_t>(state.range(0)));
  test::ChildProcess server({ZEPTOOL_BINARY, "lsp"}, "/dev/null");
  server.write(framed({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                       {"params", {{"capabilities", json::object()}}}}));
  nextMessage(server);
  server.write(framed({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                       {"params", {{"textDocument", {{"uri", uri}, {"text", source}}}}}}));
  nextDiagnostics(server);
  // A line in the middle: a letter typed at its start, then taken away.
  std::size_t middle = static_cast<std::size_t>(std::count(source.begin(), source.end(), '\n') / 2);
  int version = 1;
  bool typed = false;
  for (auto _ : state) {
    json at = {{"line", middle}, {"character", 0}};
    json end = {{"line", middle}, {"character", typed ? 1 : 0}};
    json change = {{"range", {{"start", at}, {"end", end}}}, {"text", typed ? "" : "x"}};
    typed = !typed;
    auto start = std::chrono::steady_clock::now();
    server.write(framed({{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"},
                         {"params", {{"textDocument", {{"uri", uri}, {"version", ++version}}},
                                     {"contentChanges", {change}}}}}));
    if (nextDiagnostics(server).is_null()) {
      state.SkipWithError("no diagnostics after a change");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  server.write(framed({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}}));
  server.write(framed({{"jsonrpc", "2.0"}, {"method", "exit"}}));
  state.counters["source_kb"] = static_cast<double>(source.size()) / 1024;
}
BENCHMARK(BM_LspChange)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace willasm::bench
