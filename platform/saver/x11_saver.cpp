// The saver on the X server: the full-screen window, the preview child, a window handed over
// by XScreenSaver, and the message loop that turns X events into window messages.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/display.h"
#include "platform/d3d9/display_internal.h"
#include "platform/d3d9/x11_connection.h"
#include "platform/saver/saver_runs.h"
#include "platform/saver/saver_window_table.h"
#include "platform/saver/stop_signals.h"
#include "platform/saver/x11_server_watch.h"
#include "platform/system/messages.h"

namespace kestravo {

namespace {

constexpr const char* kSaverTitle = "Screen Saver";
constexpr const char* kSaverClass = "WindowsScreenSaverClass";
constexpr const char* kPreviewTitle = "Preview";
constexpr const char* kWindowTitle = "Kestravo";
// The window of the show's own (--window without a window handed over): the size of
// XScreenSaver's own windowed hacks, small enough to be drawn as a preview is.
constexpr unsigned kOwnWindowWidth = 600;
constexpr unsigned kOwnWindowHeight = 480;

// --- X errors: windows of other clients can vanish at any time; errors about windows that
// are gone are expected and ignored, others go to the handler that was there before.

XErrorHandler previousErrorHandler = nullptr;
int lastErrorCode = 0;

int tolerateGoneWindows(::Display* display, XErrorEvent* error) {
    lastErrorCode = error->error_code;
    if (error->error_code == BadWindow || error->error_code == BadDrawable ||
        error->error_code == BadMatch || error->error_code == BadAccess) {
        return 0;
    }
    return previousErrorHandler != nullptr ? previousErrorHandler(display, error) : 0;
}

void installErrorHandler() {
    XErrorHandler old = XSetErrorHandler(tolerateGoneWindows);
    if (old != tolerateGoneWindows) {
        previousErrorHandler = old;
    }
}

bool windowAttributes(::Display* display, Window window, XWindowAttributes* attributes) {
    XSync(display, False);
    lastErrorCode = 0;
    Status status = XGetWindowAttributes(display, window, attributes);
    XSync(display, False);
    return status != 0 && lastErrorCode == 0;
}

bool isRunningSaver(::Display* display, Window window) {
    XClassHint hint{};
    bool classMatches = false;
    if (XGetClassHint(display, window, &hint) != 0) {
        classMatches = hint.res_class != nullptr && std::strcmp(hint.res_class, kSaverClass) == 0;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    if (!classMatches) {
        return false;
    }
    char* name = nullptr;
    bool titleMatches = false;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        titleMatches = std::strcmp(name, kSaverTitle) == 0;
        XFree(name);
    }
    return titleMatches;
}

Window findRunningSaver(::Display* display) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            if (isRunningSaver(display, children[i])) {
                found = children[i];
            }
        }
        XFree(children);
    }
    return found;
}

void setNames(::Display* display, Window window, const char* title, const char* className) {
    XStoreName(display, window, title);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title),
                    static_cast<int>(std::strlen(title)));
    if (className != nullptr) {
        XClassHint hint{};
        hint.res_name = const_cast<char*>("kestravo");
        hint.res_class = const_cast<char*>(className);
        XSetClassHint(display, window, &hint);
    }
}

void hideCursor(::Display* display, Window window) {
    static const char empty[1] = {0};
    Pixmap bitmap = XCreateBitmapFromData(display, window, empty, 1, 1);
    XColor black{};
    Cursor cursor = XCreatePixmapCursor(display, bitmap, bitmap, &black, &black, 0, 0);
    XDefineCursor(display, window, cursor);
    XFreePixmap(display, bitmap);
}

constexpr long kSaverEvents = KeyPressMask | ButtonPressMask | PointerMotionMask | FocusChangeMask |
                              StructureNotifyMask | ExposureMask;

// The full-screen window: the whole virtual screen, above every other window.
Window createFullScreenWindow(::Display* display) {
    int screen = DefaultScreen(display);
    Window root = RootWindow(display, screen);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = kSaverEvents;
    Window window = XCreateWindow(
        display, root, 0, 0, static_cast<unsigned>(DisplayWidth(display, screen)),
        static_cast<unsigned>(DisplayHeight(display, screen)), 0, CopyFromParent, InputOutput,
        CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    setNames(display, window, kSaverTitle, kSaverClass);
    Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    Atom wanted[2] = {XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False),
                      XInternAtom(display, "_NET_WM_STATE_ABOVE", False)};
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(wanted), 2);
    hideCursor(display, window);
    XMapRaised(display, window);

    // Input goes to the saver until it closes.
    XEvent event;
    XWindowEvent(display, window, StructureNotifyMask, &event);
    while (event.type != MapNotify) {
        XWindowEvent(display, window, StructureNotifyMask, &event);
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XGrabKeyboard(display, window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    XGrabPointer(display, window, True, ButtonPressMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    XSync(display, False);
    return window;
}

Window createPreviewWindow(::Display* display, Window parent, const XWindowAttributes& size) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    attributes.event_mask = StructureNotifyMask | ExposureMask;
    Window window =
        XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(size.width),
                      static_cast<unsigned>(size.height), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    setNames(display, window, kPreviewTitle, kSaverClass);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

// A top-level window of the show's own; closing it through the window manager ends the show.
Window createOwnWindow(::Display* display) {
    int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = StructureNotifyMask | ExposureMask;
    Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, kOwnWindowWidth,
                                  kOwnWindowHeight, 0, CopyFromParent, InputOutput, CopyFromParent,
                                  CWBackPixel | CWEventMask, &attributes);
    setNames(display, window, kWindowTitle, "Kestravo");
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

// A window the show drew into but did not create (the root window, or XScreenSaver's) keeps
// nothing of the last picture: it is left black.
void leaveBlack(::Display* display, Window window) {
    XSetWindowBackground(display, window, BlackPixel(display, DefaultScreen(display)));
    XClearWindow(display, window);
    XSync(display, False);
}

struct X11Run {
    ::Display* display = nullptr;
    HWND saver = 0;
    Window watched = 0;  // the parent (preview) or host window whose end ends the saver
    bool hadFocus = false;
    bool followsScreen = false;  // the full-screen window keeps the screen's size
};

// The screen changed size (monitors added, removed or moved): the full-screen window covers
// all of it again. The device finds the monitors anew at its next present.
void coverScreen(X11Run& run, int width, int height) {
    if (run.followsScreen && width > 0 && height > 0) {
        XMoveResizeWindow(run.display, static_cast<Window>(run.saver), 0, 0,
                          static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
}

void nativeWindowGone(X11Run& run) {
    SaverWindowInfo* info = saverWindows().find(run.saver);
    if (info != nullptr && !info->destroyed) {
        info->ownsNative = false;
        DestroyWindow(run.saver);
    }
}

// Whether the focus now rests on a window that is not the saver's: another client's window
// took it (a real switch). A focus change while the saver holds the keyboard grab
// (NotifyWhileGrabbed) never gets here: the keys still come to the saver. Nor does one that
// leaves the focus nowhere or on the root, as a compositor's X window manager does when it
// undoes the focus the saver set itself at start.
bool focusWentToAnotherWindow(const X11Run& run) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(run.display, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(run.display)) {
        return false;
    }
    // The saver's own windows (the heads of a multi-head device are its children).
    for (Window window = focus; window != 0;) {
        if (window == static_cast<Window>(run.saver)) {
            return false;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(run.display, window, &root, &parent, &children, &count) == 0) {
            return false;
        }
        XFree(children);
        window = parent == root ? 0 : parent;
    }
    return true;
}

void translate(X11Run& run, const XEvent& event) {
    HWND saver = run.saver;
    switch (event.type) {
        case KeyPress:
            SendMessageA(saver, WM_KEYDOWN, event.xkey.keycode, 0);
            break;
        case ButtonPress:
            if (event.xbutton.button == Button1) {
                SendMessageA(saver, WM_LBUTTONDOWN, 0,
                             MAKELPARAM(event.xbutton.x, event.xbutton.y));
            } else if (event.xbutton.button == Button2) {
                SendMessageA(saver, WM_MBUTTONDOWN, 0,
                             MAKELPARAM(event.xbutton.x, event.xbutton.y));
            } else if (event.xbutton.button == Button3) {
                SendMessageA(saver, WM_RBUTTONDOWN, 0,
                             MAKELPARAM(event.xbutton.x, event.xbutton.y));
            }
            break;
        case MotionNotify:
            SendMessageA(saver, WM_MOUSEMOVE, 0, MAKELPARAM(event.xmotion.x, event.xmotion.y));
            break;
        case FocusIn:
            if (event.xfocus.mode != NotifyGrab && event.xfocus.mode != NotifyUngrab) {
                run.hadFocus = true;
            }
            break;
        case FocusOut:
            if (run.hadFocus && event.xfocus.mode == NotifyNormal &&
                event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer &&
                focusWentToAnotherWindow(run)) {
                SendMessageA(saver, WM_ACTIVATE, WA_INACTIVE, 0);
            }
            break;
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) ==
                XInternAtom(run.display, "WM_DELETE_WINDOW", False)) {
                SendMessageA(saver, WM_CLOSE, 0, 0);
            }
            break;
        case ConfigureNotify:
            if (event.xconfigure.window == DefaultRootWindow(run.display)) {
                coverScreen(run, event.xconfigure.width, event.xconfigure.height);
            }
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == static_cast<Window>(saver) ||
                event.xdestroywindow.window == run.watched) {
                nativeWindowGone(run);
            }
            break;
        default:
            break;
    }
}

int messageLoop(X11Run& run) {
    SaverWindowTable& table = saverWindows();
    int xfd = ConnectionNumber(run.display);
    int exitCode = 0;
    for (;;) {
        LoopTurn turn = startLoopTurn(run.saver, &exitCode);
        if (turn == LoopTurn::Ended) {
            return exitCode;
        }
        if (turn == LoopTurn::Handled) {
            continue;
        }
        if (isDisplayLost()) {
            return 1;
        }
        if (XPending(run.display) > 0) {
            XEvent event;
            XNextEvent(run.display, &event);
            translate(run, event);
            continue;
        }
        SaverClock::time_point now = SaverClock::now();
        if (table.dispatchDueTimer(now)) {
            continue;
        }
        int timeout = table.waitLimit(now);
        pollfd waits[2] = {{xfd, POLLIN, 0}, {stopSignalFd(), POLLIN, 0}};
        int count = poll(waits, stopSignalFd() >= 0 ? 2 : 1, timeout);
        if (count > 0 && (waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            return 1;
        }
    }
}

// A hack that failed at start stays, black, until XScreenSaver ends it (SIGTERM) or its
// window goes: one that exits is started again at once, failing again in a loop. The reason
// was told on standard error already.
int stayUntilTold(X11Run& run, int exitCode) {
    leaveBlack(run.display, static_cast<Window>(run.saver));
    int xfd = ConnectionNumber(run.display);
    while (!takeStopRequest()) {
        while (XPending(run.display) > 0) {
            XEvent event;
            XNextEvent(run.display, &event);
            if (event.type == DestroyNotify &&
                (event.xdestroywindow.window == run.watched ||
                 event.xdestroywindow.window == static_cast<Window>(run.saver))) {
                return exitCode;
            }
        }
        pollfd waits[2] = {{xfd, POLLIN, 0}, {stopSignalFd(), POLLIN, 0}};
        int count = poll(waits, stopSignalFd() >= 0 ? 2 : 1, 1000);
        if ((count > 0 && (waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) ||
            !displayConnectionAlive()) {
            tellXServerGone();
            return 1;
        }
    }
    return exitCode;
}

}  // namespace

int stayBlackUntilTold(int exitCode) {
    const char* handedOver = std::getenv("XSCREENSAVER_WINDOW");
    char* end = nullptr;
    unsigned long window = handedOver != nullptr ? std::strtoul(handedOver, &end, 0) : 0;
    if (window == 0 || *end != '\0' || !openX11Display(nullptr)) {
        return exitCode;
    }
    installErrorHandler();
    catchStopSignals();
    X11Run run;
    run.display = x11Connection();
    run.saver = static_cast<HWND>(window);
    run.watched = window;
    XWindowAttributes attributes{};
    if (!windowAttributes(run.display, window, &attributes)) {
        return exitCode;
    }
    XSelectInput(run.display, window, attributes.your_event_mask | StructureNotifyMask);
    return stayUntilTold(run, exitCode);
}

int runX11Saver(const SaverCommand& command, WNDPROC saverProc) {
    ::Display* display = x11Connection();
    if (display == nullptr && prepareScreenSaverDisplay()) {
        tellXServerGone();  // it was open, and went away while the program started
        return 1;
    }
    if (display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "kestravo: cannot open the X display %s\n",
                     name != nullptr && *name != '\0' ? name : "(DISPLAY is not set)");
        return 1;
    }
    installErrorHandler();
    catchStopSignals();

    X11Run run;
    run.display = display;
    SaverWindowInfo info;
    info.proc = saverProc;

    if (command.mode == SaverMode::FullScreen) {
        Window running = findRunningSaver(display);
        if (running != 0) {
            XRaiseWindow(display, running);
            XSync(display, False);
            return 0;
        }
        Window window = createFullScreenWindow(display);
        run.saver = static_cast<HWND>(window);
        run.followsScreen = true;
        XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask);
        info.closesOnInput = true;
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        if (XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &mask)) {
            info.hasStartPoint = true;
            info.startX = x;
            info.startY = y;
        }
    } else if (command.mode == SaverMode::Windowed) {
        run.saver = static_cast<HWND>(createOwnWindow(display));
    } else {
        // XScreenSaver's window, the root window (--root, or the wallpaper's), or a preview's
        // parent. None of them gets input from us: only the full-screen saver closes on it.
        Window given =
            command.window != 0 ? static_cast<Window>(command.window) : DefaultRootWindow(display);
        XWindowAttributes attributes{};
        if (!windowAttributes(display, given, &attributes)) {
            std::fprintf(stderr, "kestravo: there is no X window 0x%lx\n",
                         static_cast<unsigned long>(given));
            return 1;
        }
        run.watched = given;
        XSelectInput(display, given, attributes.your_event_mask | StructureNotifyMask);
        if (command.mode == SaverMode::Preview) {
            run.saver = static_cast<HWND>(createPreviewWindow(display, given, attributes));
        } else {
            // XScreenSaver's window or the root window: drawn into directly, never removed by us.
            run.saver = static_cast<HWND>(given);
            info.ownsNative = false;
        }
    }

    SaverWindowTable& table = saverWindows();
    if (command.mode == SaverMode::Wallpaper) {
        table.setShortestTimerPeriod(std::chrono::microseconds(1000000 / command.maxFps));
    }
    // The windows of a multi-head device's other heads: black until the device places them
    // over their monitors. Only a full-screen saver shows them; in a window handed over (the
    // root window, maybe, under everything else) they go into a holder that is never shown.
    unsigned long black = BlackPixel(display, DefaultScreen(display));
    Window holder = command.mode == SaverMode::FullScreen
                        ? 0
                        : XCreateSimpleWindow(display, static_cast<Window>(run.saver), 0, 0, 1, 1,
                                              0, black, black);
    table.setWindowSystem({[display, black, holder](HWND parent, int width, int height) -> HWND {
                               XSetWindowAttributes attributes{};
                               attributes.background_pixel = black;
                               Window window = XCreateWindow(
                                   display, holder != 0 ? holder : static_cast<Window>(parent), 0,
                                   0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                   0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel,
                                   &attributes);
                               setNames(display, window, "multihead", "multihead");
                               return static_cast<HWND>(window);
                           },
                           [display](HWND window) {
                               XDestroyWindow(display, static_cast<Window>(window));
                               XSync(display, False);
                           }});
    table.add(run.saver, info);
    SendMessageA(run.saver, WM_CREATE, 0, 0);
    int exitCode = messageLoop(run);
    if (isDisplayLost()) {
        // However the run ended (a failed frame or device, or the loop), the server is gone.
        tellXServerGone();
        return 1;
    }
    if (command.mode == SaverMode::Hosted || command.mode == SaverMode::Wallpaper) {
        leaveBlack(display, static_cast<Window>(run.saver));
        if (command.mode == SaverMode::Hosted && exitCode != 0 && !stopWasRequested()) {
            return stayUntilTold(run, exitCode);
        }
    }
    return exitCode;
}

}  // namespace kestravo
