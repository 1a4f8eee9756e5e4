// The usage text of --help (declared in saver_command_line.h).
#include <string>
#include <vector>

#include "platform/saver/saver_command_line.h"

namespace kestravo {

namespace {

// The fixed first part of --help; the program's options follow it and kClosingUsage ends the text.
// Help text starts at column 23, as in "  --window-id ID" plus seven blanks, and padded keeps the
// program's options in line with it.
constexpr const char* kFrameworkUsage =
    "usage: kestravo [MODE] [OPTION...]\n"
    "\n"
    "Modes, Windows style (a leading '-' instead of '/' works too):\n"
    "  /s                   full screen; ends on a key press, a mouse button or a mouse move\n"
    "  /p ID, /l ID         preview inside the X window ID\n"
    "  /c, /c:ID            the options dialog (kept above window ID); also with no argument\n"
    "  /a ID                change the password: nothing to do on this system\n"
    "\n"
    "Modes, XScreenSaver style (one dash or two: -root and --root are the same):\n"
    "  --root               the show on the root window, or in $XSCREENSAVER_WINDOW when set\n"
    "  --window             the show in $XSCREENSAVER_WINDOW when set, else in a window of its "
    "own\n"
    "  --window-id ID       the show inside the X window ID (decimal or 0x hex)\n"
    "  --display NAME       the X display to use; a NAME of the form WxH is the setting\n"
    "                       --display WxH below instead\n"
    "  --wayland, --x11     show it as a Wayland client, or on the X server (XWayland under\n"
    "                       Wayland); by default Wayland when $WAYLAND_DISPLAY answers\n"
    "  --fps, --install, --visual NAME, --geometry G (--fps R in a headless run: see below)\n"
    "                       X toolkit options XScreenSaver may pass: accepted and ignored\n"
    "\n"
    "Headless (frames into PNG files or a video, no display needed):\n"
    "  --headless --frames N --size WxH [--out DIR [--every K]] [--video FILE [--fps R]]\n"
    "             [--clock MS] [--profile]\n"
    "                       renders N frames of WxH, keeps every K-th as DIR/frame_NNNNNN.png\n"
    "                       and records all of them into FILE (.mp4 or .mkv: H.264, .webm:\n"
    "                       VP9) played at R frames a second (default 50, the show's own);\n"
    "                       --clock starts the virtual clock (and seeds the show) at MS;\n"
    "                       --profile prints each pass's time and pixels and the frame's cost\n"
    "                       in full-screen quads\n"
    "\n"
    "Started when the desktop is idle:\n"
    "  --idle SECONDS       waits until the seat has been idle that long, runs the show full\n"
    "                       screen (/s, with the settings given here), waits again when it\n"
    "                       ends; idle time from the Wayland compositor, GNOME's mutter or\n"
    "                       the X server\n"
    "\n"
    "The desktop's background:\n"
    "  --wallpaper [--max-fps N]\n"
    "                       the show on the root window, or on Wayland below every window\n"
    "                       on each output (the background layer), deaf to keys and the\n"
    "                       mouse, until SIGTERM or SIGINT; no frames while covered,\n"
    "                       at most N frames a second (default 30): the show's clock steps\n"
    "                       once per frame (made for 50 a second): a capped show runs slower\n"
    "                       (at 30, three fifths of its speed)\n";

// Appended after the program's options, so --renderer, --help, --version and the exit codes end
// the usage. The codes 2 and 255 are kExitUsage and kExitMalformedMode.
constexpr const char* kClosingUsage =
    "\n"
    "  --renderer auto|gl|cpu\n"
    "                       draws with OpenGL or with the program's own CPU renderer (also\n"
    "                       KESTRAVO_RENDERER); auto, the default, takes the CPU renderer when\n"
    "                       no OpenGL 3.3 context can be made, or OpenGL is a software renderer\n"
    "                       (llvmpipe, softpipe, swrast); OpenGL otherwise.\n"
    "                       The show tells on standard error at start which renderer runs\n"
    "                       and why.\n"
    "  --help               this text\n"
    "  --version            the program's version\n"
    "\n"
    "Exit codes: 0 ended normally; 1 the show or the dialog failed (see the breadcrumb);\n"
    "2 the command line is wrong, or --idle finds no idle time to watch; 255 a Windows-style\n"
    "mode that cannot be read.\n";

// Pads with blanks up to width. A text already that long or longer gets one blank, so a long form
// never runs into its help. With width 23, "  --burstel N" (13 characters) gets 10 blanks, and a
// 25-character form gets one.
std::string padded(std::string text, std::size_t width) {
    text.resize(text.size() < width ? width : text.size() + 1, ' ');
    return text;
}

}  // namespace

// Joins the framework text, a section for the program's options when there are any, and the
// closing text. Each option is written with two dashes, then its value name if it has one, then
// its one-line help.
std::string saverUsage(const std::vector<ProgramOption>& programOptions) {
    std::string usage = kFrameworkUsage;
    // With no program options the section and its heading are left out.
    if (!programOptions.empty()) {
        usage +=
            "\nSettings for this run (win over the settings file, never written to it; "
            "one dash or two):\n";
        for (const ProgramOption& option : programOptions) {
            std::string form = "  --" + option.name;
            if (!option.valueName.empty()) {
                form += " " + option.valueName;
            }
            // 23 matches the help column of the framework lines above.
            usage += padded(form, 23) + option.help + "\n";
        }
    }
    return usage + kClosingUsage;
}

}  // namespace kestravo
