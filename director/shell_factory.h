// The one place where the show constructs shells by kind.
#pragma once

#include "director/shell_kind.h"

namespace kestravo {

class Shell;

// A new shell of that kind (argument goes to the classes that take one), or null when it
// cannot be allocated. The caller builds, launches and hands it to the manager.
Shell* makeShell(ShellKind kind, int argument);

}  // namespace kestravo
