/*
 * Answers a language client's messages and keeps the text of its open documents.
 * serveLanguageClient reads frames and gives them to Server::take, which separates requests, each
 * answered once, from notifications, which get no reply. Edits only mark a document as unchecked;
 * checked runs the check and publishes its findings, either when no more input is waiting or when
 * a code action needs them. Requests are refused before initialize and after shutdown, and most
 * notifications are ignored then.
 */
#include "zeptool/lsp_server.h"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

#include "zeptool/answer_words.h"
#include "zeptool/lsp_assist.h"
#include "zeptool/lsp_buffer_check.h"
#include "zeptool/lsp_positions.h"

namespace willasm::zeptool {

namespace {

using nlohmann::json;

// The protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;

// A request the server cannot answer: its error code and message.
struct RequestFailed : std::runtime_error {
  RequestFailed(int c, const std::string& message) : std::runtime_error(message), code(c) {}
  int code;
};

// One open buffer. findings belong to text only while checked is true; an edit clears the flag and
// leaves the old findings in place until the next check.
struct Document {
  std::string text;
  bool checked = false;
  std::vector<BufferFinding> findings;  // as last published
};

class Server {
 public:
  Server(std::ostream& out, std::ostream& log, const LanguageServerOptions& options)
      : out_(out), log_(log), caseDir_(options.caseDir) {}

  // Takes one frame; returns the exit status once the client said exit.
  std::optional<int> take(const Frame& frame);
  // Checks and publishes every buffer changed since its last check.
  void publishChanged();
  // The same rule as for exit: ending counts as success only after a shutdown request.
  int endOfInput() const { return shutdown_ ? 0 : 1; }

 private:
  void send(const json& message) {
    // Source text may hold bytes that are no UTF-8, and dump would throw on them by default. With
    // replace they go out as U+FFFD and the message is still sent.
    writeMessage(out_, message.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  void reply(const json& id, json result) { send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}); }
  void fail(const json& id, int code, const std::string& message) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
  }
  void notify(const std::string& method, json params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }

  json request(const std::string& method, const json& params);
  void notification(const std::string& method, const json& params);

  json initialize(const json& params);
  void change(const json& params);
  Document& document(const json& params);
  Document& checked(const std::string& uri);
  json position(std::string_view line, std::size_t lineNumber, std::size_t byte) const;
  json range(std::string_view line, std::size_t lineNumber, std::size_t from, std::size_t to) const {
    return {{"start", position(line, lineNumber, from)}, {"end", position(line, lineNumber, to)}};
  }
  // The line and byte a protocol position names in a text.
  std::pair<std::size_t, std::size_t> place(const TextLines& lines, const json& position) const;
  json diagnostic(const TextLines& lines, const BufferFinding& f) const;
  json hover(const json& params);
  json completion(const json& params);
  json codeActions(const json& params);
  CaseInView caseInView() const;
  void useSettings(const json& settings);

  std::ostream& out_;
  std::ostream& log_;
  std::string caseDir_;
  PositionEncoding encoding_ = PositionEncoding::Utf16;
  bool snippets_ = false;
  bool initialized_ = false;
  bool shutdown_ = false;
  std::map<std::string, Document> documents_;
};

std::optional<int> Server::take(const Frame& frame) {
  if (frame.kind == Frame::Malformed) {
    log_ << "zeptool lsp: " << frame.error << "\n";
    // The id could not be read, so the error goes out with a null id, as JSON-RPC asks.
    fail(nullptr, kParseError, frame.error);
    return std::nullopt;
  }
  json message;
  try {
    message = json::parse(frame.body);
  } catch (const json::exception& e) {
    log_ << "zeptool lsp: a message that is no JSON: " << e.what() << "\n";
    fail(nullptr, kParseError, std::string("a message that is no JSON: ") + e.what());
    return std::nullopt;
  }
  // contains and the index are used only on an object; for an array or a number the id stays null
  // and the message is refused below.
  json id = message.is_object() && message.contains("id") ? message["id"] : json();
  bool validId = id.is_null() || id.is_string() || id.is_number_integer();
  if (!message.is_object() || !message.contains("method") || !message["method"].is_string() ||
      !validId) {
    // A reply to a request of ours (there are none) is no error.
    if (message.is_object() && (message.contains("result") || message.contains("error"))) return std::nullopt;
    fail(validId ? id : json(), kInvalidRequest, "a message that is no request or notification");
    return std::nullopt;
  }
  std::string method = message["method"];
  json params = message.contains("params") ? message["params"] : json::object();
  // What makes a request is that an id is present, not its value: one with a null id is still
  // answered.
  bool isRequest = message.contains("id");
  if (!isRequest) {
    // Handled ahead of the state checks in notification, so exit works before initialize and after
    // shutdown.
    if (method == "exit") return shutdown_ ? 0 : 1;
    try {
      notification(method, params);
    } catch (const std::exception& e) {
      // A notification has no reply to carry an error, so the log is the one place it can go.
      log_ << "zeptool lsp: " << method << ": " << e.what() << "\n";
    }
    return std::nullopt;
  }
  try {
    // request finishes before reply sends anything, so a throw leads to the error reply alone.
    // RequestFailed has to be caught ahead of std::exception, from which it derives, or its own
    // code would be lost.
    reply(id, request(method, params));
  } catch (const RequestFailed& e) {
    fail(id, e.code, e.what());
  } catch (const json::exception& e) {
    fail(id, kInvalidParams, method + ": " + e.what());
  } catch (const std::exception& e) {
    fail(id, kInvalidParams, method + ": " + e.what());
  }
  return std::nullopt;
}

json Server::request(const std::string& method, const json& params) {
  if (method == "initialize") {
    initialized_ = true;
    return initialize(params);
  }
  if (!initialized_) throw RequestFailed{kServerNotInitialized, "initialize comes first"};
  if (shutdown_) throw RequestFailed{kInvalidRequest, "the server is shutting down"};
  if (method == "shutdown") {
    shutdown_ = true;
    // Becomes a JSON null result. The process goes on until exit or the end of the input.
    return nullptr;
  }
  if (method == "textDocument/hover") return hover(params);
  if (method == "textDocument/completion") return completion(params);
  if (method == "textDocument/codeAction") return codeActions(params);
  throw RequestFailed{kMethodNotFound, "no method " + method};
}

void Server::notification(const std::string& method, const json& params) {
  // Dropped in silence, since a notification cannot be refused to the client.
  if (!initialized_ || shutdown_) return;
  if (method == "textDocument/didOpen") {
    const json& d = params.at("textDocument");
    Document doc;
    doc.text = d.at("text").get<std::string>();
    // Opening a uri again replaces its document. The new one is unchecked, so the next
    // publishChanged checks it.
    documents_[d.at("uri").get<std::string>()] = std::move(doc);
  } else if (method == "textDocument/didChange") {
    change(params);
  } else if (method == "textDocument/didClose") {
    std::string uri = params.at("textDocument").at("uri");
    documents_.erase(uri);
    // An empty list takes the closed document's marks out of the editor, which would otherwise
    // keep the last ones published.
    notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
  } else if (method == "workspace/didChangeConfiguration") {
    if (params.contains("settings")) useSettings(params["settings"]);
  }
}

void Server::useSettings(const json& settings) {
  const json* s = &settings;
  // Settings may come wrapped or bare: {"zeptool": {"caseDir": "x"}} and {"caseDir": "x"} do the
  // same. Anything of another shape leaves the folder as it was, while an empty string means no
  // case.
  if (s->is_object() && s->contains("zeptool")) s = &(*s)["zeptool"];
  if (s->is_object() && s->contains("caseDir") && (*s)["caseDir"].is_string())
    caseDir_ = (*s)["caseDir"];
}

json Server::initialize(const json& params) {
  if (params.contains("capabilities")) {
    const json& caps = params["capabilities"];
    // value with a pointer gives the default where a part of the path is absent, so a client that
    // says nothing about encodings stays on UTF-16.
    json encodings = caps.value("/general/positionEncodings"_json_pointer, json::array());
    if (encodings.is_array())
      for (const json& e : encodings)
        if (e == "utf-8") encoding_ = PositionEncoding::Utf8;
    snippets_ = caps.value("/textDocument/completion/completionItem/snippetSupport"_json_pointer,
                           false);
  }
  if (params.contains("initializationOptions")) useSettings(params["initializationOptions"]);
  // The encoding reported here is the one all later positions are counted in. A change value of 2
  // asks for incremental edits, which change applies; "#" and "%" are the last characters of the
  // marks that completion looks for.
  return {
      {"capabilities",
       {{"positionEncoding", encoding_ == PositionEncoding::Utf8 ? "utf-8" : "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
        {"hoverProvider", true},
        {"completionProvider", {{"triggerCharacters", {"#", "%"}}}},
        {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}}}},
      {"serverInfo", {{"name", "zeptool"}, {"version", WILLASM_VERSION}}}};
}

Document& Server::document(const json& params) {
  std::string uri = params.at("textDocument").at("uri");
  auto d = documents_.find(uri);
  // The message reaches the client as an invalid params error for a request, and the log for a
  // notification.
  if (d == documents_.end()) throw RequestFailed{kInvalidParams, "no open document " + uri};
  return d->second;
}

std::pair<std::size_t, std::size_t> Server::place(const TextLines& lines, const json& p) const {
  // A number that is no whole one (1e300) has no long to convert to.
  if (!p.at("line").is_number_integer() || !p.at("character").is_number_integer())
    throw RequestFailed{kInvalidParams, "a position that is no whole number"};
  long line = p["line"].get<long>(), character = p["character"].get<long>();
  if (line < 0 || character < 0) throw RequestFailed{kInvalidParams, "a negative position"};
  std::size_t n = static_cast<std::size_t>(line);
  // A line past the end gives the line count and byte 0. TextLines::start turns that into the
  // text's size, so an edit there appends, and TextLines::line gives an empty line.
  if (n >= lines.count()) return {lines.count(), 0};
  return {n, byteOf(lines.line(n), character, encoding_)};
}

void Server::change(const json& params) {
  Document& d = document(params);
  for (const json& c : params.at("contentChanges")) {
    if (!c.contains("range")) {
      d.text = c.at("text").get<std::string>();
    } else {
      // Each change is counted against the text the one before it left, so the lines are found
      // anew every time. They view d.text and must not be used after the replace below.
      TextLines lines(d.text);
      auto offset = [&](const json& p) {
        auto [line, byte] = place(lines, p);
        return std::min(d.text.size(), lines.start(line) + byte);
      };
      std::size_t from = offset(c["range"].at("start")), to = offset(c["range"].at("end"));
      // With the ends in the wrong order, to - from would wrap and the replace would run to the
      // end of the text.
      if (to < from) std::swap(from, to);
      d.text.replace(from, to - from, c.at("text").get<std::string>());
    }
  }
  d.checked = false;
}

Document& Server::checked(const std::string& uri) {
  // at throws for a uri that is not open, so callers make sure of the document first.
  Document& d = documents_.at(uri);
  if (!d.checked) {
    d.findings = checkBuffer(d.text);
    d.checked = true;
    TextLines lines(d.text);
    json diagnostics = json::array();
    for (const BufferFinding& f : d.findings) diagnostics.push_back(diagnostic(lines, f));
    // Sent even when nothing was found, so that marks of problems now fixed disappear.
    notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", diagnostics}});
  }
  return d;
}

void Server::publishChanged() {
  // checked changes documents but neither adds nor removes one, so the loop over the map stays
  // valid.
  for (auto& [uri, d] : documents_)
    if (!d.checked) checked(uri);
}

json Server::position(std::string_view line, std::size_t lineNumber, std::size_t byte) const {
  return {{"line", lineNumber}, {"character", characterOf(line, byte, encoding_)}};
}

json Server::diagnostic(const TextLines& lines, const BufferFinding& f) const {
  // The protocol numbers severities from 1: 1 is an error, 2 a warning.
  return {{"range", range(lines.line(f.line), f.line, f.from, f.to)},
          {"severity", f.severity == BufferFinding::Error ? 1 : 2},
          {"source", "zeptool"},
          {"message", f.message}};
}

CaseInView Server::caseInView() const {
  CaseInView c;
  c.dir = caseDir_;
  // Asked for anew on every hover and completion. On failure why holds the reason, which the hover
  // shows in place of a value.
  if (!c.dir.empty()) c.data = readCaseAnswers(c.dir, &c.why);
  return c;
}

json Server::hover(const json& params) {
  Document& d = document(params);
  TextLines lines(d.text);
  auto [n, byte] = place(lines, params.at("position"));
  std::optional<Hover> h = hoverAt(lines.line(n), byte, caseInView());
  // A null result tells the client there is nothing to show here, which is no error.
  if (!h) return nullptr;
  return {{"contents", {{"kind", "plaintext"}, {"value", h->text}}},
          {"range", range(lines.line(n), n, h->from, h->to)}};
}

json Server::completion(const json& params) {
  Document& d = document(params);
  TextLines lines(d.text);
  auto [n, byte] = place(lines, params.at("position"));
  std::string_view line = lines.line(n);
  Completions found = completionsAt(line, byte, caseInView());
  json items = json::array();
  for (const Completion& c : found.items) {
    // The snippet form goes only to a client that said it takes them, and only where it differs.
    // Others would write "${1:nn}" into the source as it stands.
    bool snippet = snippets_ && c.snippet != c.insert;
    // Kind 15 is a snippet and 1 is text; format 2 has placeholders expanded and 1 inserts the
    // text literally. The edit's range runs from found.from to the cursor: with "@#0" typed,
    // choosing 07 replaces the "0" at bytes 2 to 3.
    json item = {{"label", c.label},
                 {"kind", snippet ? 15 : 1},
                 {"insertTextFormat", snippet ? 2 : 1},
                 {"textEdit",
                  {{"range", range(line, n, found.from, byte)},
                   {"newText", snippet ? c.snippet : c.insert}}},
                 {"documentation", c.documentation}};
    if (!c.detail.empty()) item["detail"] = c.detail;
    items.push_back(item);
  }
  return {{"isIncomplete", false}, {"items", items}};
}

json Server::codeActions(const json& params) {
  std::string uri = params.at("textDocument").at("uri");
  // Called for its error alone: an unknown uri is refused here with a clear message before checked
  // looks it up.
  document(params);
  // Runs the check now if an edit is still unchecked, so the fixes fit the text the range was
  // counted in.
  Document& d = checked(uri);
  TextLines lines(d.text);
  const json& r = params.at("range");
  auto [fromLine, fromByte] = place(lines, r.at("start"));
  auto [toLine, toByte] = place(lines, r.at("end"));
  json actions = json::array();
  for (const BufferFinding& f : d.findings) {
    if (!f.fix) continue;
    // The fixes of the findings the range touches.
    bool before = f.line < fromLine || (f.line == fromLine && f.to < fromByte);
    // Both comparisons are strict, so touching is enough. A finding on bytes 4 to 7 is offered
    // with the cursor at 4 or at 7, but not at 8.
    bool after = f.line > toLine || (f.line == toLine && f.from > toByte);
    if (before || after) continue;
    std::string_view line = lines.line(f.line);
    std::string shown = *f.fix;
    std::string title = "write " + (shown.empty() ? std::string("nothing") : shown);
    json edit = {{"range", range(line, f.line, f.from, f.to)}, {"newText", *f.fix}};
    if (f.fixIsLineBefore) {
      // The line end is taken off the title only; the edit's newText keeps it. If shown were all
      // line ends, npos + 1 is 0 and everything is erased.
      shown.erase(shown.find_last_not_of("\r\n") + 1);
      title = "put " + shown + " on a line before it";
      // An empty range at the line's start makes the edit an insertion, and the line itself stays
      // as it is.
      edit["range"] = range(line, f.line, 0, 0);
    }
    actions.push_back(
        {{"title", title},
         {"kind", "quickfix"},
         {"isPreferred", true},
         {"diagnostics", {diagnostic(lines, f)}},
         {"edit", {{"changes", {{uri, {edit}}}}}}});
  }
  return actions;
}

}  // namespace

int serveLanguageClient(MessageReader& in, std::ostream& out, std::ostream& log,
                        const LanguageServerOptions& options) {
  Server server(out, log, options);
  for (;;) {
    Frame frame = in.next();
    if (frame.kind == Frame::End) return server.endOfInput();
    // The condition asks whether there is a status, not whether it is nonzero, so an exit with
    // status 0 ends the loop as well.
    if (std::optional<int> status = server.take(frame)) return *status;
    // A change followed at once by more (typing) is checked once, after
    // the last of them.
    if (!in.moreWaiting()) server.publishChanged();
  }
}

}  // namespace willasm::zeptool
