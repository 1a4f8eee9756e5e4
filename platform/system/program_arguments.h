// The process's own command line, as main() receives it in argv, for code that runs while
// static objects are constructed (before main). Nothing is read from /proc, which a chroot or
// a container may lack.
#pragma once

#include <string>
#include <vector>

namespace kestravo {

// The arguments without the program name; empty when the C library handed none over.
const std::vector<std::string>& programArguments();

// The program's name as it was started (argv[0]); empty when unknown.
const std::string& programInvocationName();

}  // namespace kestravo
