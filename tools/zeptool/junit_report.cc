/*
 * Turns a list of case results into one JUnit XML document, with a single suite holding a testcase
 * for each. writeJunit passes the suite name and each case's texts through xmlText, so markup or
 * broken bytes in them cannot spoil the XML.
 */
#include "zeptool/junit_report.h"

#include "platform/utf8.h"

namespace willasm::zeptool {

std::string xmlText(const std::string& text) {
  static const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char u = static_cast<unsigned char>(text[i]);
    if (u >= 0x80) {
      // Length 0 marks a byte that starts no valid sequence; only that byte is replaced, and
      // reading resumes at the next one.
      std::size_t length = platform::decodeUtf8(text, i).length;
      out += length ? text.substr(i, length) : kReplacement;
      i += length ? length : 1;
      continue;
    }
    switch (u) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': case '\n': out += static_cast<char>(u); break;
      // Written as a reference because an XML parser turns a bare carriage return into a line
      // feed.
      case '\r': out += "&#13;"; break;
      default: out += u < 0x20 ? kReplacement : std::string(1, static_cast<char>(u));
    }
    ++i;
  }
  return out;
}

void writeJunit(const std::string& suite, const std::vector<JunitCase>& cases, std::ostream& out) {
  long failures = 0, errors = 0;
  // Counted in a pass of their own, since the totals stand in the opening tags, ahead of the
  // cases.
  for (const JunitCase& c : cases) {
    if (c.kind == JunitCase::Failed) ++failures;
    if (c.kind == JunitCase::Error) ++errors;
  }
  const std::string counts = " tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
                             std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
                             "\"";
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" << counts << ">\n"
      << "  <testsuite name=\"" << xmlText(suite) << "\"" << counts << ">\n";
  for (const JunitCase& c : cases) {
    out << "    <testcase classname=\"zeptool test\" name=\"" << xmlText(c.name) << "\"";
    if (c.kind == JunitCase::Passed) {
      out << "/>\n";
      continue;
    }
    // Passed cases have been dealt with above, so what is not Failed here is Error.
    const char* element = c.kind == JunitCase::Failed ? "failure" : "error";
    out << ">\n      <" << element << " message=\"" << xmlText(c.message) << "\">"
        << xmlText(c.details) << "</" << element << ">\n    </testcase>\n";
  }
  out << "  </testsuite>\n</testsuites>\n";
}

}  // namespace willasm::zeptool
