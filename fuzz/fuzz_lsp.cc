// zeptool lsp on arbitrary input, handed over in pieces of every size as a
// pipe would: the message reader and the server behind it never crash,
// whatever the frames, the JSON or the documents hold, and every reply is
// one framed message.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "zeptool/lsp_framing.h"
#include "zeptool/lsp_server.h"

using namespace willasm::zeptool;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte sets how much each read hands over.
  std::size_t piece = data[0] % 64 + 1;
  std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t at = 0;
  MessageReader reader([&](char* buffer, std::size_t n) {
    std::size_t k = std::min({n, piece, input.size() - at});
    std::memcpy(buffer, input.data() + at, k);
    at += k;
    return k;
  });
  std::ostringstream out, log;
  serveLanguageClient(reader, out, log, LanguageServerOptions{});
  // The replies read back as frames.
  std::string replies = out.str();
  std::size_t taken = 0;
  MessageReader back([&](char* buffer, std::size_t n) {
    std::size_t k = std::min(n, replies.size() - taken);
    std::memcpy(buffer, replies.data() + taken, k);
    taken += k;
    return k;
  });
  for (Frame f = back.next(); f.kind != Frame::End; f = back.next())
    if (f.kind != Frame::Message) std::abort();
  return 0;
}
