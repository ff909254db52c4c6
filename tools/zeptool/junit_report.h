// The results of zeptool test as JUnit XML, the report CI services read:
// one testcase per case, a failure (with the diff) for a case that is not
// as approved, an error for a run that ended with an error not approved.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace willasm::zeptool {

struct JunitCase {
  enum Kind { Passed, Failed, Error } kind = Passed;
  std::string name;
  std::string message;  // the case's status ("changed", "new", "error 9")
  std::string details;  // the diff, or what the run said
};

// suite names the test suite (the templates folder).
void writeJunit(const std::string& suite, const std::vector<JunitCase>& cases, std::ostream& out);

// Text as XML character data or an attribute value: markup characters as
// entities, bytes that are no UTF-8 and characters XML cannot hold (control
// characters but tab and line ends) as U+FFFD.
std::string xmlText(const std::string& text);

}  // namespace willasm::zeptool
