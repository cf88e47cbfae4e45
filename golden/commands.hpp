// The tool's commands (main.cpp says what each does); each returns the exit status.
#pragma once

#include <string>
#include <vector>

namespace golden {

int make(const std::string &dir, const std::vector<std::string> &runs);
int compare(const std::string &dir, const std::string &run_a, const std::string &run_b);
int digest(const std::string &dir, const std::string &file, const std::vector<std::string> &runs);
int check(const std::string &dir, const std::string &file, const std::vector<std::string> &runs);

}  // namespace golden
