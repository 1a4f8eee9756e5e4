// In a forked child: becomes the program argv[0] (a path) with these arguments and exactly
// this environment; exits 127 when it cannot.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

namespace kestravo::testing {

[[noreturn]] inline void execWithEnvironment(const std::vector<std::string>& argv,
                                             const std::vector<std::string>& environment) {
    std::vector<char*> args, variables;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    for (const std::string& variable : environment) {
        variables.push_back(const_cast<char*>(variable.c_str()));
    }
    variables.push_back(nullptr);
    ::execve(args[0], args.data(), variables.data());
    ::_exit(127);
}

}  // namespace kestravo::testing
