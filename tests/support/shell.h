// Shell commands and polling for tests that run programs: every wait polls
// under a limit; nothing sleeps a fixed time to synchronise.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace willasm::test {

std::string shellQuoted(const std::string& s);
// Runs a shell command; returns what it wrote to standard output and error.
std::string shellOutput(const std::string& command);
// Polls condition until it holds or the limit has passed; its last answer.
bool eventually(const std::function<bool()>& condition,
                std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace willasm::test
