// zeptool test: every case run with a set of templates and compared with
// the output approved for it (approved/Will.TXT, printer.prn, screen.txt,
// or error.txt for a run that ends with an error), many cases at once; a
// diff with the template lines behind each changed line; --approve to take
// the new outputs; and the clause coverage of the whole set.
#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "zeptool/case_run.h"

namespace willasm::zeptool {

struct ApprovalOptions {
  std::string templatesDir;
  std::vector<std::string> cases;  // case folders or folders of case folders
  std::optional<OutputTarget> target;
  FixedNow now;
  bool approve = false;
  std::vector<std::string> approveOnly;  // with approve: these cases only (all when empty)
  bool coverage = false;
  std::string coverageJson;  // a file for the coverage as JSON
  std::string coverageLcov;  // a file for the coverage in the LCOV format
  std::optional<double> failUnder;  // the share of outcomes (percent) below which to fail
  std::string junit;         // a file for the results as JUnit XML
  unsigned jobs = 0;         // cases run at once; 0: one per processor it may run on
  std::ostream* progressBar = nullptr;  // a terminal: cases done and changed so far
  bool quiet = false;        // no line for a case that is the same
  bool colour = false;       // the diffs go to a terminal
};

// The approved file of a target's output.
const char* approvedFileName(OutputTarget target);

// Runs the cases; writes a line per case (and the diffs), the summary, the
// approvals and the coverage to out, failures to err. Returns 0 when every
// case gave its approved result (or has been approved now) and the
// coverage is not under failUnder, 1 otherwise, 2 for unreadable input or
// a file that could not be written.
int runCasesAgainstApproved(const ApprovalOptions& options, const TemplateSet& templates,
                            std::ostream& out, std::ostream& err);

// Where review's answers come from: the next one (a key, or the first
// character of a line), nullopt once they have ended.
using ReviewAnswers = std::function<std::optional<char>()>;

// Answers as lines of a stream: each line's first character that is no
// blank ('\0' for a line of none); a line of more than 1024 bytes ends
// them.
class ReviewLines {
 public:
  explicit ReviewLines(std::istream& in) : in_(in) {}
  std::optional<char> operator()();

 private:
  std::istream& in_;
};

// zeptool review: case by case, each case that is not the same as approved
// with its diff, then an answer: a accepts it (written as --approve
// writes), r rejects it (its received file goes, the approved result
// stays), s skips it, q ends the review (the end of the answers too); any
// other is asked again. Returns 0 when every case reviewed was accepted, 1
// when one was rejected or left, 2 for unreadable input or a file that
// could not be written.
int runReview(const ApprovalOptions& options, const TemplateSet& templates,
              const ReviewAnswers& answers, std::ostream& out, std::ostream& err);

}  // namespace willasm::zeptool
