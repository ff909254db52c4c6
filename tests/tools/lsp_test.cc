// zeptool lsp run as an editor runs it: a process spoken to in framed
// JSON-RPC on its standard input and output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace willasm::zeptool {
namespace {

using nlohmann::json;

const std::string kUri = "file:///templates/WILL.zsrc";

class LspClient {
 public:
  explicit LspClient(std::vector<std::string> extra = {}, json capabilities = json::object(),
                     json initializationOptions = nullptr)
      : process_(command(extra), "/dev/null") {
    json params = {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", capabilities}};
    if (!initializationOptions.is_null()) params["initializationOptions"] = initializationOptions;
    json init = request("initialize", params);
    serverCapabilities = init.at("result").at("capabilities");
    notify("initialized", json::object());
  }

  void sendRaw(const std::string& bytes) { process_.write(bytes); }
  void send(const json& m) {
    std::string body = m.dump();
    sendRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  void notify(const std::string& method, const json& params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  // The next message the server writes; null when none comes in time.
  json receive() {
    std::string headers = process_.readUntil("\r\n\r\n");
    std::size_t at = headers.find("Content-Length: ");
    if (at == std::string::npos) return nullptr;
    std::size_t n = std::stoul(headers.substr(at + 16));
    return json::parse(process_.read(n));
  }
  // Sends a request and returns its reply, passing over notifications.
  json request(const std::string& method, const json& params) {
    int id = ++lastId_;
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    return replyTo(id);
  }
  json replyTo(const json& id) {
    for (json m = receive(); !m.is_null(); m = receive())
      if (m.contains("id") && m["id"] == id && !m.contains("method")) return m;
    return nullptr;
  }
  // The diagnostics published next for the document.
  json diagnostics() {
    for (json m = receive(); !m.is_null(); m = receive())
      if (m.value("method", "") == "textDocument/publishDiagnostics" &&
          m["params"]["uri"] == kUri)
        return m["params"]["diagnostics"];
    return nullptr;
  }
  void open(const std::string& text) {
    notify("textDocument/didOpen",
           {{"textDocument", {{"uri", kUri}, {"languageId", "zsrc"}, {"version", 1}, {"text", text}}}});
  }
  json at(int line, int character) const {
    return {{"textDocument", {{"uri", kUri}}},
            {"position", {{"line", line}, {"character", character}}}};
  }
  int shutDownAndExit() {
    json r = request("shutdown", nullptr);
    EXPECT_TRUE(r.contains("result") && r["result"].is_null()) << r;
    notify("exit", nullptr);
    return process_.wait();
  }
  test::ChildProcess& process() { return process_; }

  json serverCapabilities;

 private:
  static std::vector<std::string> command(const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {ZEPTOOL_PATH, "lsp"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }
  test::ChildProcess process_;
  int lastId_ = 0;
};

json range(int line, int from, int to) {
  return {{"start", {{"line", line}, {"character", from}}},
          {"end", {{"line", line}, {"character", to}}}};
}

const std::string kEnd = "##\n\\|\n##!\n\\|\n";

// A slip after accented letters is placed in the client's units: UTF-16
// code units by default (a character beyond U+FFFF counts two), bytes for
// a client that agrees on UTF-8. Fixing it clears the diagnostic.
TEST(LanguageServer, PlacesASlipAfterAccentedLettersAndClearsItWhenFixed) {
  struct Case {
    const char* what;
    bool utf8;
    std::string line;  // the first line of the source
    int severity;
    int from, to;
    std::string fixedLine;
  };
  const std::vector<Case> cases = {
      {"reference after accents, UTF-16", false, "Ça été @#O5 déjà^", 2, 7, 11, "Ça été @#05 déjà^"},
      {"reference after accents, UTF-8", true, "Ça été @#O5 déjà^", 2, 10, 14, "Ça été @#05 déjà^"},
      {"a character no PC byte writes, UTF-16", false, "né \xF0\x9F\x98\x80 ici^", 1, 3, 5,
       "né ici^"},
      {"the same in UTF-8", true, "né \xF0\x9F\x98\x80 ici^", 1, 4, 8, "né ici^"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json caps = json::object();
    if (c.utf8) caps = {{"general", {{"positionEncodings", {"utf-8", "utf-16"}}}}};
    LspClient client({}, caps);
    EXPECT_EQ(client.serverCapabilities["positionEncoding"], c.utf8 ? "utf-8" : "utf-16");
    client.open(c.line + "\n" + kEnd);
    json d = client.diagnostics();
    ASSERT_EQ(d.size(), 1u) << d;
    EXPECT_EQ(d[0]["severity"], c.severity) << d;
    EXPECT_EQ(d[0]["range"], range(0, c.from, c.to)) << d;
    // The edit as the editor sends it: the first line replaced.
    json whole = {{"start", {{"line", 0}, {"character", 0}}},
                  {"end", {{"line", 1}, {"character", 0}}}};
    client.notify("textDocument/didChange",
                  {{"textDocument", {{"uri", kUri}, {"version", 2}}},
                   {"contentChanges", {{{"range", whole}, {"text", c.fixedLine + "\n"}}}}});
    EXPECT_EQ(client.diagnostics(), json::array());
    EXPECT_EQ(client.shutDownAndExit(), 0);
  }
}

// Each fix check names comes as a quick fix whose edit makes the line what
// the message says to write.
TEST(LanguageServer, OffersTheFixesCheckNamesAsQuickFixes) {
  struct Case {
    const char* what;
    std::string source;
    int line;
    json range;
    std::string newText;
    json editRange = nullptr;  // null: the range asked about
  };
  const std::vector<Case> cases = {
      {"a letter O for a zero", "Café @#O5 ici^\n" + kEnd, 0, range(0, 5, 9), "@#05"},
      {"a trailing blank", "Café \n" + kEnd, 0, range(0, 4, 5), "\\s"},
      {"a curly quote", "Ça dit \xE2\x80\x9Coui^\n" + kEnd, 0, range(0, 7, 8), "\""},
      // The words kept, behind an empty record in front of them.
      {"text in the skipped record", "Café^\n##\nlost words\n##\n\\|\n##!\n\\|\n", 2,
       range(2, 0, 10), "\\|\n", range(2, 0, 0)},
      {"a lower-case test", "é %%if05=Youi%%END-IF\n" + kEnd, 0, range(0, 2, 10), "%%IF05=Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LspClient client;
    client.open(c.source);
    ASSERT_FALSE(client.diagnostics().empty());
    json actions = client.request(
        "textDocument/codeAction",
        {{"textDocument", {{"uri", kUri}}}, {"range", c.range}, {"context", {{"diagnostics", json::array()}}}});
    ASSERT_EQ(actions["result"].size(), 1u) << actions;
    const json& a = actions["result"][0];
    EXPECT_EQ(a["kind"], "quickfix");
    json edit = a["edit"]["changes"][kUri];
    ASSERT_EQ(edit.size(), 1u) << a;
    EXPECT_EQ(edit[0]["range"], c.editRange.is_null() ? c.range : c.editRange) << a;
    EXPECT_EQ(edit[0]["newText"], c.newText) << a;
  }
}

// With a case: hover names the answer, what the run makes of a derived one
// and its value; completion after @# offers every answer with its value.
TEST(LanguageServer, HoverAndCompletionShowTheAnswersOfTheCase) {
  std::string caseDir = std::string(WILLASM_SOURCE_DIR) + "/examples";
  LspClient client({"--case", caseDir});
  client.open("I, @#05, being @#61 @#08^\n###IF07=Y\n\\|\nMy @#\n" + kEnd);
  client.diagnostics();
  struct Case {
    int line, character;
    std::vector<std::string> says;
  };
  const std::vector<Case> hovers = {
      {0, 5, {"answer 5", "line 5 of WillData.ZEP", "\"Thomas Marsh\""}},
      {0, 16, {"answer 61", "worked out by the run", "answers 7 and 10 are both \"Y\"", "\"N\""}},
      {1, 3, {"numbered block", "if answer 7 is \"Y\"", "\"Y\""}},
      // The plural wording is chosen by " and " in any letter case.
      {0, 21, {"answer 8", "\" and \" in any letter case", "answers 67 to 69"}},
  };
  for (const Case& h : hovers) {
    json r = client.request("textDocument/hover", client.at(h.line, h.character));
    std::string text = r["result"]["contents"]["value"];
    for (const std::string& s : h.says) EXPECT_NE(text.find(s), std::string::npos) << s << " in " << text;
  }
  json none = client.request("textDocument/hover", client.at(0, 1));
  EXPECT_TRUE(none["result"].is_null()) << none;

  json r = client.request("textDocument/completion", client.at(3, 5));
  const json& items = r["result"]["items"];
  ASSERT_EQ(items.size(), 81u);
  EXPECT_EQ(items[5]["label"], "05");
  EXPECT_EQ(items[5]["detail"], "\"Thomas Marsh\"");
  EXPECT_EQ(items[5]["textEdit"]["range"], range(3, 5, 5));

  // After "##" each form's edit writes the record begun as its label says:
  // the plain block leaves "##", not "####" (a numbered block), in a client
  // that takes an empty text for none and writes the label.
  json forms = client.request("textDocument/completion", client.at(4, 2))["result"]["items"];
  ASSERT_FALSE(forms.empty());
  for (const json& f : forms) {
    std::string label = f["label"], newText = f["textEdit"]["newText"];
    EXPECT_EQ(f["textEdit"]["range"], range(4, 0, 2)) << f;
    EXPECT_EQ(label.substr(0, newText.size()), newText) << f;
    EXPECT_GE(newText.size(), 2u) << f;
  }
  EXPECT_EQ(client.shutDownAndExit(), 0);

  // The case named in the client's settings instead.
  LspClient configured({}, json::object(), {{"caseDir", caseDir}});
  configured.open("I, @#05^\n" + kEnd);
  json h = configured.request("textDocument/hover", configured.at(0, 4));
  EXPECT_NE(h["result"]["contents"]["value"].get<std::string>().find("\"Thomas Marsh\""),
            std::string::npos) << h;
}

// What is not a request gets a JSON-RPC error, and the server goes on.
TEST(LanguageServer, AnswersMalformedMessagesWithErrors) {
  LspClient client;
  struct Case {
    const char* what;
    std::string bytes;
    int code;
  };
  auto framed = [](const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const std::vector<Case> cases = {
      {"no JSON", framed("{\"jsonrpc\": \"2.0\", \"id\": 1,"), -32700},
      {"no length", "Content-Type: x\r\n\r\n", -32700},
      {"a length that is no number", "Content-Length: 1x\r\n\r\n", -32700},
      {"an array", framed("[1, 2]"), -32600},
      {"no method", framed("{\"jsonrpc\": \"2.0\", \"id\": 7}"), -32600},
      {"an unknown method", framed("{\"jsonrpc\": \"2.0\", \"id\": 8, \"method\": \"no/such\"}"), -32601},
      {"params of the wrong kind",
       framed("{\"jsonrpc\": \"2.0\", \"id\": 9, \"method\": \"textDocument/hover\", \"params\": "
              "{\"textDocument\": {\"uri\": 5}, \"position\": \"here\"}}"),
       -32602},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    client.sendRaw(c.bytes);
    json m = client.receive();
    ASSERT_TRUE(m.contains("error")) << m;
    EXPECT_EQ(m["error"]["code"], c.code) << m;
  }
  EXPECT_EQ(client.shutDownAndExit(), 0);
}

// After shutdown, requests are refused; exit ends the server with 0, and
// exit without shutdown, or the input closed, with 1.
TEST(LanguageServer, ShutsDownAndExitsAsTheProtocolSays) {
  {
    LspClient client;
    EXPECT_TRUE(client.request("shutdown", nullptr)["result"].is_null());
    json after = client.request("textDocument/hover", client.at(0, 0));
    EXPECT_EQ(after["error"]["code"], -32600) << after;
    client.notify("exit", nullptr);
    EXPECT_EQ(client.process().wait(), 0);
  }
  {
    LspClient client;
    client.notify("exit", nullptr);
    EXPECT_EQ(client.process().wait(), 1);
  }
  {
    LspClient client;
    client.process().closeInput();
    EXPECT_EQ(client.process().wait(), 1);
  }
}

}  // namespace
}  // namespace willasm::zeptool
