// Message boxes: a modal GTK dialog when an X display can be opened, else a line on standard
// error, so that a failure is seen also when the program runs headless.
#include "platform/system/message_box.h"

#include <gtk/gtk.h>

#include <cstdio>

namespace kestravo {

namespace {

constexpr int IDOK = 1;

MessageBoxHandler handler = nullptr;

bool gtkAvailable() {
    static const bool available = [] {
        gdk_set_allowed_backends("x11");
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return available;
}

int showDialog(const char* text, const char* caption) {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_OK, "%s", text);
    gtk_window_set_title(GTK_WINDOW(dialog), caption);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Let the dialog's window go away before the caller carries on.
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
    return IDOK;
}

}  // namespace

int MessageBoxA(HWND /*owner*/, const char* text, const char* caption, UINT /*type*/) {
    text = text != nullptr ? text : "";
    caption = caption != nullptr ? caption : "";
    if (handler != nullptr) {
        return handler(text, caption);
    }
    if (gtkAvailable()) {
        return showDialog(text, caption);
    }
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return IDOK;
}

void setMessageBoxHandler(MessageBoxHandler replacement) {
    handler = replacement;
}

}  // namespace kestravo
