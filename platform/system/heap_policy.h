// How the program's heap gives memory back to the system.
#pragma once

namespace kestravo {

// Keeps freed memory at the top of the heap for reuse instead of returning it at once. Every
// frame the show frees the ribbon strip of each burning star and allocates it again when the
// belts are drawn: megabytes in a busy sky. Returned to the system, all of it would be
// faulted in again, page by page, in the next frame, which costs more than drawing the frame.
// Call it once, before the first frame.
void keepFreedHeap();

}  // namespace kestravo
