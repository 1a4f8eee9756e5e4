// The program: the render host is built while static objects are constructed, in every mode
// (so the settings are read and "START" is written even when only the options dialog opens),
// then the screen-saver framework runs the mode named on the command line.
#include "host/screen_main.h"
#include "platform/saver/screensaver.h"
#include "platform/system/heap_policy.h"
#include "saver/kestravo.h"
#include "saver/option_dialog.h"
#include "settings/setting_options.h"

namespace {

// The display must be chosen before the host asks it for the current mode.
const bool displayPrepared = kestravo::prepareScreenSaverDisplay(kestravo::settingProgramOptions());

kestravo::ScreenMainHost screenMainHost;

}  // namespace

int main(int argc, char** argv) {
    (void)displayPrepared;
    kestravo::keepFreedHeap();
    kestravo::setSaverHost(&screenMainHost);
    kestravo::ScreenSaverProgram program;
    program.saverProc = kestravo::ScreenSaverProc;
    program.configureDialog = kestravo::runOptionDialog;
    program.options = kestravo::settingProgramOptions();
    program.version = KESTRAVO_VERSION;
    int exitCode = kestravo::ScreenSaverMain(argc, argv, program);
    if (exitCode != 0) {
        screenMainHost.recordFailedRun();
    }
    return exitCode;
}
