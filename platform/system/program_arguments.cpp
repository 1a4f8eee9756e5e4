#include "platform/system/program_arguments.h"

namespace kestravo {

namespace {

struct ProgramArguments {
    std::string name;
    std::vector<std::string> arguments;
};

ProgramArguments& captured() {
    static ProgramArguments arguments;
    return arguments;
}

// The GNU C library calls the program's initialisers with main's argc, argv and envp. This one
// runs before the constructors of static objects (its priority comes first), so that they can
// see the command line.
__attribute__((constructor(101))) void captureArguments(int argc, char** argv, char**) {
    ProgramArguments& arguments = captured();
    if (argv == nullptr || argc <= 0) {
        return;
    }
    arguments.name = argv[0] != nullptr ? argv[0] : "";
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        arguments.arguments.emplace_back(argv[i]);
    }
}

}  // namespace

const std::vector<std::string>& programArguments() {
    return captured().arguments;
}

const std::string& programInvocationName() {
    return captured().name;
}

}  // namespace kestravo
