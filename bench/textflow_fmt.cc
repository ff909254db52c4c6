// The text flow as a filter, to set beside `fmt -w 65`: reads paragraphs
// (separated by empty lines) from standard input, flows each as one block
// at textWidth 65 and writes the lines to standard output, LF-ended.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "flow_rig.h"

int main() {
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  std::ios::sync_with_stdio(false);
  willasm::CaseData c;
  c.textWidth = 65;
  willasm::bench::FlowRig rig(c, [](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  });
  willasm::Assembler& assembler = rig.assembler();
  willasm::BlockState block;
  std::string line;
  auto flush = [&] {
    if (block.blockText.empty()) return;
    assembler.layOutBlock(block);
    block.blockText.clear();
  };
  while (std::getline(std::cin, line)) {
    if (line.empty()) {
      flush();
      continue;
    }
    if (!block.blockText.empty() && block.blockText.back() != ' ') block.blockText += ' ';
    block.blockText += line;
  }
  flush();
  return std::fflush(stdout) == 0 ? 0 : 1;
}
