/*
 * Holds one pending quit flag and its code in plain globals; a later PostQuitMessage overwrites an
 * earlier code, and only clearQuitMessage resets both.
 */
#include "platform/system/messages.h"

namespace kestravo {

namespace {
bool quitPending = false;
int quitCode = 0;
}  // namespace

void PostQuitMessage(int exitCode) {
    quitPending = true;
    quitCode = exitCode;
}

bool isQuitPending(int* exitCode) {
    if (quitPending && exitCode != nullptr) {
        *exitCode = quitCode;
    }
    return quitPending;
}

void clearQuitMessage() {
    quitPending = false;
    quitCode = 0;
}

}  // namespace kestravo
