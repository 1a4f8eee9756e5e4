// Counts the heap allocations of the benchmark program: the global allocation functions are
// replaced in their own file, so that no benchmark inlines them.
#pragma once

namespace kestravo {

// Allocations made through operator new (every form) since the program started.
long long allocationCount();

}  // namespace kestravo
