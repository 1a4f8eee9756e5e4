// Message boxes of the program: a failed effect creation shows the compiler's text in one.
#pragma once

#include "platform/system/types.h"

namespace kestravo {

// Shows a modal message box: a GTK dialog when an X display is available, otherwise the
// caption and text on standard error. Only an OK button is offered.
constexpr UINT MB_OK = 0;
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// Tests replace the message box to see its calls; null restores the real one.
using MessageBoxHandler = int (*)(const char* text, const char* caption);
void setMessageBoxHandler(MessageBoxHandler handler);

}  // namespace kestravo
