/*
 * Shows a DialogTemplate as a modal GTK window and answers the DialogControls calls of its
 * procedure. runModalDialog starts GTK, the user's language and an X I/O error handler.
 * GtkDialogControls::run then lays out the window in dialog units, adjusts texts that came out too
 * long, sends WM_INITDIALOG and turns the main loop until endDialog sets ended_. Each control with
 * an id gets a Control in controls_: trackbar positions and combo lists are answered from its
 * state, while check marks and edit texts are read from the widgets. Signal handlers write the
 * user's slider moves back into that state.
 */
#include "platform/dialog/gtk_dialog.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "platform/dialog/control_state.h"
#include "platform/dialog/dialog_language.h"

namespace kestravo {

namespace {

// The resource's "MS Shell Dlg" 9 pt becomes a face that has every Japanese label, at the
// same size; "palt" gives the kana their proportional widths, as the dialog was laid out
// with. The other rules shrink GTK's roomy paddings to the compact metrics of the controls
// the layout was made for, so that nothing outgrows its place.
constexpr const char* kStyle = R"css(
.kestravo-dialog, .kestravo-dialog * {
    font-family: "Noto Sans CJK JP", "Noto Sans CJK", sans-serif;
    font-size: 9pt;
    font-feature-settings: "palt";
}
.kestravo-dialog button { padding: 0 2px; min-height: 0; min-width: 0; }
.kestravo-dialog entry { padding: 0 3px; min-height: 0; }
.kestravo-dialog checkbutton { padding: 0; }
.kestravo-dialog checkbutton check { margin: 0 3px 0 0; min-width: 13px; min-height: 13px; }
.kestravo-dialog scale { padding: 0 10px; }
.kestravo-dialog frame > label { padding: 0 2px; }
)css";

// Signal handlers receive a Control pointer; std::map nodes keep their addresses, so those
// pointers stay valid while controls_ grows.
struct Control {
    const DialogItemTemplate* item = nullptr;
    GtkWidget* widget = nullptr;
    TrackbarState trackbar;
    int ticFrequency = 0;
    // The fractional part of smooth-scroll travel, carried between events; it may be negative.
    double wheelTravel = 0;  // smooth scrolling not yet worth a whole notch
    // Only filled for edit combo boxes; the edit text itself is read from the widget's entry.
    ComboBoxState combo;
};

class GtkDialogControls : public DialogControls {
  public:
    GtkDialogControls(const DialogTemplate& dialog, DialogProcedure& procedure)
        : dialog_(dialog), procedure_(procedure) {}

    int run(HWND owner);

    void trackbarSetPos(int id, int position) override;
    void trackbarSetRange(int id, int minimum, int maximum) override;
    void trackbarSetTicFreq(int id, int frequency) override;
    int trackbarGetPos(int id) override;
    void checkDlgButton(int id, UINT state) override;
    UINT isDlgButtonChecked(int id) override;
    int comboAddString(int id, const std::string& text) override;
    int comboFindStringExact(int id, const std::string& text) override;
    int comboSetCurSel(int id, int index) override;
    void setDlgItemText(int id, const std::string& text) override;
    std::string getDlgItemText(int id) override;
    void endDialog(int result) override;

  private:
    void buildWindow();
    DialogBaseUnits measureBaseUnits();
    GtkWidget* createControl(const DialogItemTemplate& item, DialogBaseUnits units);
    void wrapCrowdedTexts(const std::vector<GtkWidget*>& widgets, DialogBaseUnits units);
    void setOwner(HWND owner);
    Control* find(int id);
    void showTrackbar(Control& control);
    static GtkEntry* comboEntry(Control& control);

    void keepTextsBesideControls(const std::vector<GtkWidget*>& widgets, DialogBaseUnits units);
    void fitCheckBoxesInTheirGroups(const std::vector<GtkWidget*>& widgets, DialogBaseUnits units);
    static void moveTrackbar(Control& control, int steps);

    static void onClicked(GtkButton* button, gpointer self);
    static void onValueChanged(GtkRange* range, gpointer control);
    static gboolean onTrackbarKey(GtkWidget*, GdkEventKey* event, gpointer control);
    static gboolean onTrackbarScroll(GtkWidget*, GdkEventScroll* event, gpointer control);
    static gboolean onCheckBoxKey(GtkWidget*, GdkEventKey* event, gpointer);
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

    // Held by reference: each Control's item points into dialog_.items, so the template must
    // outlive the dialog.
    const DialogTemplate& dialog_;
    DialogProcedure& procedure_;
    GtkWidget* window_ = nullptr;
    std::map<int, Control> controls_;
    bool ended_ = false;
    int result_ = 0;
};

int GtkDialogControls::run(HWND owner) {
    buildWindow();
    // Realized first, so the GdkWindow that setOwner makes transient exists.
    gtk_widget_realize(window_);
    setOwner(owner);
    // The procedure fills the controls before the window is shown; if it ends the dialog here, the
    // window is never shown.
    procedure_.handleMessage(*this, WM_INITDIALOG, 0);
    if (!ended_) {
        gtk_widget_show_all(window_);
        // The procedure gives no control the focus, so Enter and Escape reach no button.
        gtk_window_set_focus(GTK_WINDOW(window_), nullptr);
    }
    // endDialog only sets ended_ from inside a handler, so the loop notices it after that event's
    // processing returns.
    while (!ended_) {
        gtk_main_iteration();
    }
    gtk_widget_destroy(window_);
    window_ = nullptr;
    // Events queued by the destruction are processed and the display flushed, so the window is
    // gone from the screen before the result is returned.
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
    gdk_display_flush(gdk_display_get_default());
    return result_;
}

void GtkDialogControls::buildWindow() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The style class limits the screen-wide CSS rules to this window and its children.
    gtk_style_context_add_class(gtk_widget_get_style_context(window_), "kestravo-dialog");
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window_),
                                              GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    gtk_window_set_title(GTK_WINDOW(window_), translated(dialog_.caption).c_str());
    gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    gtk_window_set_deletable(GTK_WINDOW(window_), FALSE);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    // onDelete returns TRUE, so a close request from the window manager is swallowed; only
    // endDialog closes the dialog.
    g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), nullptr);

    // Measured after the style class is set, so the dialog's own font is measured.
    DialogBaseUnits units = measureBaseUnits();
    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, dialogUnitsToPixelsX(dialog_.cx, units),
                                dialogUnitsToPixelsY(dialog_.cy, units));
    gtk_container_add(GTK_CONTAINER(window_), fixed);

    GList* focusChain = nullptr;
    std::vector<GtkWidget*> widgets;
    for (const DialogItemTemplate& item : dialog_.items) {
        GtkWidget* widget = createControl(item, units);
        widgets.push_back(widget);
        gtk_fixed_put(GTK_FIXED(fixed), widget, dialogUnitsToPixelsX(item.x, units),
                      dialogUnitsToPixelsY(item.y, units));
        // Controls that are not tab stops are also made unable to take the focus at all.
        if (isTabStop(item.kind)) {
            focusChain = g_list_append(focusChain, widget);
        } else {
            gtk_widget_set_can_focus(widget, FALSE);
        }
    }
    // Tab walks the controls in the template's order, not by their places.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_container_set_focus_chain(GTK_CONTAINER(fixed), focusChain);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_list_free(focusChain);
    // Order matters: keepTextsBesideControls skips labels that wrapCrowdedTexts set to wrap, so
    // wrapping has to be decided first.
    wrapCrowdedTexts(widgets, units);
    keepTextsBesideControls(widgets, units);
    fitCheckBoxesInTheirGroups(widgets, units);
}

// A static text may run past the right end of its box, as long as it runs over nothing:
// one that would cover a control wraps inside its box instead.
void GtkDialogControls::wrapCrowdedTexts(const std::vector<GtkWidget*>& widgets,
                                         DialogBaseUnits units) {
    auto box = [&](const DialogItemTemplate& item) {
        // A closed combo box covers only its field, about 12 units high.
        int cy = item.kind == DialogItemKind::EditComboBox ? 12 : item.cy;
        return GdkRectangle{dialogUnitsToPixelsX(item.x, units),
                            dialogUnitsToPixelsY(item.y, units),
                            dialogUnitsToPixelsX(item.cx, units), dialogUnitsToPixelsY(cy, units)};
    };
    for (std::size_t i = 0; i < dialog_.items.size(); ++i) {
        if (dialog_.items[i].kind != DialogItemKind::StaticText) {
            continue;
        }
        GdkRectangle text = box(dialog_.items[i]);
        int natural = 0;
        pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(widgets[i])), &natural, nullptr);
        // The box widens to the text's natural width; e.g. a 60-pixel box holding an 85-pixel text
        // is tested as 85 pixels wide.
        text.width = std::max(text.width, natural);
        for (const DialogItemTemplate& other : dialog_.items) {
            GdkRectangle place = box(other);
            // Only tab stops count, so group boxes and other texts never cause wrapping, and the
            // text never matches itself.
            if (isTabStop(other.kind) && gdk_rectangle_intersect(&text, &place, nullptr)) {
                gtk_label_set_line_wrap(GTK_LABEL(widgets[i]), TRUE);
                gtk_label_set_line_wrap_mode(GTK_LABEL(widgets[i]), PANGO_WRAP_WORD_CHAR);
                break;
            }
        }
    }
}

// Texts longer than their boxes (as translations often are) keep clear of what lies beside
// them: a text running past its group box's right edge ends at its own box's right end
// instead, and a slider whose label runs into its box starts its travel after the label, so
// that the knob at the far left never covers it.
void GtkDialogControls::keepTextsBesideControls(const std::vector<GtkWidget*>& widgets,
                                                DialogBaseUnits units) {
    // A text in its box that already fits is left alone below.
    constexpr int kGap = 3;  // pixels between a label and the knob's reach
    for (std::size_t i = 0; i < dialog_.items.size(); ++i) {
        const DialogItemTemplate& item = dialog_.items[i];
        if (item.kind != DialogItemKind::StaticText ||
            gtk_label_get_line_wrap(GTK_LABEL(widgets[i]))) {
            continue;
        }
        int natural = 0;
        pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(widgets[i])), &natural, nullptr);
        int left = dialogUnitsToPixelsX(item.x, units);
        int top = dialogUnitsToPixelsY(item.y, units);
        int width = dialogUnitsToPixelsX(item.cx, units);
        int bottom = top + dialogUnitsToPixelsY(item.cy, units);
        if (natural <= width) {
            continue;
        }
        for (std::size_t j = 0; j < dialog_.items.size(); ++j) {
            const DialogItemTemplate& other = dialog_.items[j];
            int otherLeft = dialogUnitsToPixelsX(other.x, units);
            int otherRight = otherLeft + dialogUnitsToPixelsX(other.cx, units);
            int otherTop = dialogUnitsToPixelsY(other.y, units);
            int otherBottom = otherTop + dialogUnitsToPixelsY(other.cy, units);
            // The two boxes overlap vertically.
            bool sameRows = top < otherBottom && otherTop < bottom;
            // The group box contains the text's left edge, and the text reaches within kGap of its
            // right edge.
            if (other.kind == DialogItemKind::GroupBox && left >= otherLeft && left < otherRight &&
                left + natural > otherRight - kGap && sameRows) {
                // Right-aligns the text to its own box's end, but not left of the group box's left
                // edge plus kGap; e.g. left 100, width 60, natural 90 gives max(otherLeft + 3,
                // 70).
                int moved = std::max(otherLeft + kGap, left + width - natural);
                gtk_fixed_move(GTK_FIXED(gtk_widget_get_parent(widgets[i])), widgets[i], moved,
                               top);
            } else if (other.kind == DialogItemKind::Trackbar && sameRows && otherLeft > left &&
                       left + natural + kGap > otherLeft) {
                // E.g. a text at 10 with natural width 80 and a slider at 70 gives a shift of 23.
                int shift = left + natural + kGap - otherLeft;
                int trackbarWidth = dialogUnitsToPixelsX(other.cx, units);
                // The margin moves the track right and the width request shrinks by the same
                // amount, so the slider's right end stays where the template put it; at least 1
                // pixel remains.
                gtk_widget_set_margin_start(widgets[j], shift);
                gtk_widget_set_size_request(widgets[j], std::max(trackbarWidth - shift, 1),
                                            dialogUnitsToPixelsY(other.cy, units));
            }
        }
    }
}

// A check box's text that would run over the right edge of its group box (a translation
// longer than the text the layout was made for) is drawn smaller until it fits.
void GtkDialogControls::fitCheckBoxesInTheirGroups(const std::vector<GtkWidget*>& widgets,
                                                   DialogBaseUnits units) {
    constexpr int kIndicator = 18;  // the check mark with its margins (kStyle)
    constexpr int kGap = 3;
    for (std::size_t i = 0; i < dialog_.items.size(); ++i) {
        const DialogItemTemplate& item = dialog_.items[i];
        if (item.kind != DialogItemKind::CheckBox) {
            continue;
        }
        GtkLabel* label = GTK_LABEL(gtk_bin_get_child(GTK_BIN(widgets[i])));
        int natural = 0;
        pango_layout_get_pixel_size(gtk_label_get_layout(label), &natural, nullptr);
        int textLeft = dialogUnitsToPixelsX(item.x, units) + kIndicator;
        for (const DialogItemTemplate& group : dialog_.items) {
            // Containment is tested in dialog units, on the check box's top-left corner only.
            bool inside = group.kind == DialogItemKind::GroupBox && item.x >= group.x &&
                          item.x < group.x + group.cx && item.y >= group.y &&
                          item.y < group.y + group.cy;
            // Pixels from the start of the text to kGap short of the group box's right edge.
            int room = dialogUnitsToPixelsX(group.x + group.cx, units) - kGap - textLeft;
            // room > 0 keeps the scale factor positive; e.g. room 120 with natural 150 draws the
            // text at 0.8. If several groups contain the box, each later one replaces the earlier
            // attributes.
            if (inside && natural > room && room > 0) {
                PangoAttrList* attributes = pango_attr_list_new();
                pango_attr_list_insert(attributes,
                                       pango_attr_scale_new(static_cast<double>(room) / natural));
                gtk_label_set_attributes(label, attributes);
                pango_attr_list_unref(attributes);
            }
        }
    }
}

// Base units as Windows derives them from the dialog font: the average width of the 52
// Latin letters and the height of a line.
DialogBaseUnits GtkDialogControls::measureBaseUnits() {
    PangoLayout* layout = gtk_widget_create_pango_layout(
        window_, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    DialogBaseUnits units;
    if (width > 0 && height > 0) {
        // width / 26 is twice the average letter width, so this rounds width / 52 to nearest; e.g.
        // 330 pixels gives (12 + 1) / 2 = 6. An empty measurement keeps the defaults 6 and 13.
        units.baseX = (width / 26 + 1) / 2;
        units.baseY = height;
    }
    return units;
}

GtkWidget* GtkDialogControls::createControl(const DialogItemTemplate& item, DialogBaseUnits units) {
    int width = dialogUnitsToPixelsX(item.cx, units);
    int height = dialogUnitsToPixelsY(item.cy, units);
    const std::string text = translated(item.text);
    GtkWidget* widget = nullptr;
    Control* control = nullptr;
    // Items with id -1 get no Control. controls_[id] creates the entry, so two items with one id
    // share it and the later widget is kept.
    if (item.id != -1) {
        control = &controls_[item.id];
        control->item = &item;
    }

    switch (item.kind) {
        case DialogItemKind::PushButton:
            widget = gtk_button_new_with_label(text.c_str());
            // The id rides on the widget, so the single onClicked handler serves every push
            // button.
            g_object_set_data(G_OBJECT(widget), "kestravo-id", GINT_TO_POINTER(item.id));
            g_signal_connect(widget, "clicked", G_CALLBACK(onClicked), this);
            break;
        case DialogItemKind::CheckBox:
            widget = gtk_check_button_new_with_label(text.c_str());
            g_signal_connect(widget, "key-press-event", G_CALLBACK(onCheckBoxKey), nullptr);
            break;
        case DialogItemKind::Trackbar:
            // Starts at 0..100, like a new TrackbarState; showTrackbar sets the real range when
            // the procedure calls a setter.
            widget = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
            gtk_scale_set_draw_value(GTK_SCALE(widget), FALSE);
            gtk_scale_set_digits(GTK_SCALE(widget), 0);
            g_signal_connect(widget, "value-changed", G_CALLBACK(onValueChanged), control);
            g_signal_connect(widget, "key-press-event", G_CALLBACK(onTrackbarKey), control);
            gtk_widget_add_events(widget, GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
            g_signal_connect(widget, "scroll-event", G_CALLBACK(onTrackbarScroll), control);
            break;
        case DialogItemKind::EditComboBox:
            widget = gtk_combo_box_text_new_with_entry();
            // One character of natural width, so the entry does not ask for more than the
            // template's width.
            gtk_entry_set_width_chars(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(widget))), 1);
            // -1 asks for the natural height instead.
            height = -1;  // the template's height includes the dropped-down list
            break;
        case DialogItemKind::GroupBox:
            widget = gtk_frame_new(text.c_str());
            break;
        case DialogItemKind::StaticText:
            widget = gtk_label_new(text.c_str());
            gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
            gtk_label_set_yalign(GTK_LABEL(widget), 0.0f);
            break;
    }
    gtk_widget_set_size_request(widget, width, height);
    if (control != nullptr) {
        control->widget = widget;
    }
    return widget;
}

void GtkDialogControls::setOwner(HWND owner) {
    GdkDisplay* display = gtk_widget_get_display(window_);
    // Without an owner, or on a display that is not X11, the dialog stays unowned and not modal.
    if (owner == 0 || !GDK_IS_X11_DISPLAY(display)) {
        return;
    }
    // A foreign window that does not exist gives null: the dialog then has no owner.
    GdkWindow* ownerWindow = gdk_x11_window_foreign_new_for_display(display, owner);
    if (ownerWindow != nullptr) {
        gdk_window_set_transient_for(gtk_widget_get_window(window_), ownerWindow);
        gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
        g_object_unref(ownerWindow);
    }
}

Control* GtkDialogControls::find(int id) {
    auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : &found->second;
}

void GtkDialogControls::onClicked(GtkButton* button, gpointer self) {
    auto* dialog = static_cast<GtkDialogControls*>(self);
    int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "kestravo-id"));
    // Clicks still queued after endDialog are not passed to the procedure.
    if (!dialog->ended_) {
        dialog->procedure_.handleMessage(*dialog, WM_COMMAND, static_cast<WPARAM>(id));
    }
}

// The user moved the slider: the position follows, in whole steps.
void GtkDialogControls::onValueChanged(GtkRange* range, gpointer control) {
    auto* trackbar = static_cast<Control*>(control);
    // GTK's double value is rounded to a whole position and clamped into the state's range.
    trackbar->trackbar.setPos(static_cast<int>(std::lround(gtk_range_get_value(range))));
}

// The keyboard moves a slider as the trackbar of a Windows dialog does, in its own steps: an
// arrow one position, Page Up and Page Down a page (a fifth of the range) down and up alike,
// Home and End to the ends.
gboolean GtkDialogControls::onTrackbarKey(GtkWidget*, GdkEventKey* event, gpointer control) {
    auto* trackbar = static_cast<Control*>(control);
    const TrackbarState& state = trackbar->trackbar;
    // A fifth of the range, at least 1: 0..100 gives 20, 0..3 gives 1.
    int page = std::max((state.maximum() - state.minimum()) / 5, 1);
    // Home and End move by the whole range; setPos clamps the result to the end.
    int range = state.maximum() - state.minimum();
    switch (event->keyval) {
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left:
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            moveTrackbar(*trackbar, -1);
            return TRUE;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            moveTrackbar(*trackbar, 1);
            return TRUE;
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up:
            moveTrackbar(*trackbar, -page);
            return TRUE;
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down:
            moveTrackbar(*trackbar, page);
            return TRUE;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home:
            moveTrackbar(*trackbar, -range);
            return TRUE;
        case GDK_KEY_End:
        case GDK_KEY_KP_End:
            moveTrackbar(*trackbar, range);
            return TRUE;
        default:
            // Other keys, Tab among them, go on to GTK.
            return FALSE;
    }
}

// One notch of the wheel is one position, up or right towards the maximum. Smooth scrolling
// moves a position for every notch's worth of travel.
gboolean GtkDialogControls::onTrackbarScroll(GtkWidget*, GdkEventScroll* event, gpointer control) {
    auto* trackbar = static_cast<Control*>(control);
    switch (event->direction) {
        case GDK_SCROLL_UP:
        case GDK_SCROLL_RIGHT:
            moveTrackbar(*trackbar, 1);
            break;
        case GDK_SCROLL_DOWN:
        case GDK_SCROLL_LEFT:
            moveTrackbar(*trackbar, -1);
            break;
        case GDK_SCROLL_SMOOTH: {
            // GTK reports upward scrolling as negative delta_y, so subtracting it makes up and
            // right count towards the maximum.
            trackbar->wheelTravel += event->delta_x - event->delta_y;
            // The cast truncates towards zero, so the remainder keeps its sign: 1.7 moves 1 and
            // keeps 0.7, while -0.4 moves nothing.
            int notches = static_cast<int>(trackbar->wheelTravel);
            trackbar->wheelTravel -= notches;
            moveTrackbar(*trackbar, notches);
            break;
        }
    }
    // TRUE keeps GtkScale's own scroll handling from moving the slider a second time.
    return TRUE;
}

void GtkDialogControls::moveTrackbar(Control& control, int steps) {
    if (steps != 0) {
        // The clamped position is pushed to the widget; its value-changed signal then stores that
        // same position again.
        control.trackbar.setPos(control.trackbar.position() + steps);
        gtk_range_set_value(GTK_RANGE(control.widget), control.trackbar.position());
    }
}

// Only Space toggles a check box; Enter, which a Windows dialog gives its default button,
// does nothing here.
gboolean GtkDialogControls::onCheckBoxKey(GtkWidget*, GdkEventKey* event, gpointer) {
    // TRUE stops the Enter keys; Space and every other key go on to the check button.
    return event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
           event->keyval == GDK_KEY_ISO_Enter;
}

void GtkDialogControls::showTrackbar(Control& control) {
    GtkRange* range = GTK_RANGE(control.widget);
    const TrackbarState& state = control.trackbar;
    // Every setter rebuilds the range, increments, value and marks from the state.
    gtk_range_set_range(range, state.minimum(), state.maximum());
    // The page increment equals the page of onTrackbarKey.
    gtk_range_set_increments(range, 1, std::max((state.maximum() - state.minimum()) / 5, 1));
    gtk_range_set_value(range, state.position());
    GtkScale* scale = GTK_SCALE(control.widget);
    gtk_scale_clear_marks(scale);
    if (control.ticFrequency > 0) {
        // Marks step from the minimum; e.g. 0..100 with frequency 30 marks 0, 30, 60 and 90, but
        // not 100. A frequency of 0 or less draws none.
        for (int tick = state.minimum(); tick <= state.maximum(); tick += control.ticFrequency) {
            gtk_scale_add_mark(scale, tick, GTK_POS_TOP, nullptr);
            gtk_scale_add_mark(scale, tick, GTK_POS_BOTTOM, nullptr);
        }
    }
}

void GtkDialogControls::trackbarSetPos(int id, int position) {
    if (Control* control = find(id)) {
        control->trackbar.setPos(position);
        showTrackbar(*control);
    }
}

void GtkDialogControls::trackbarSetRange(int id, int minimum, int maximum) {
    if (Control* control = find(id)) {
        control->trackbar.setRange(minimum, maximum);
        showTrackbar(*control);
    }
}

void GtkDialogControls::trackbarSetTicFreq(int id, int frequency) {
    if (Control* control = find(id)) {
        control->ticFrequency = frequency;
        showTrackbar(*control);
    }
}

int GtkDialogControls::trackbarGetPos(int id) {
    Control* control = find(id);
    // An unknown id reads as position 0.
    return control != nullptr ? control->trackbar.position() : 0;
}

void GtkDialogControls::checkDlgButton(int id, UINT state) {
    if (Control* control = find(id)) {
        // Any state other than BST_CHECKED unchecks the box.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control->widget), state == BST_CHECKED);
    }
}

UINT GtkDialogControls::isDlgButtonChecked(int id) {
    Control* control = find(id);
    if (control == nullptr) {
        return BST_UNCHECKED;
    }
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(control->widget)) ? BST_CHECKED
                                                                            : BST_UNCHECKED;
}

GtkEntry* GtkDialogControls::comboEntry(Control& control) {
    return GTK_ENTRY(gtk_bin_get_child(GTK_BIN(control.widget)));
}

int GtkDialogControls::comboAddString(int id, const std::string& text) {
    Control* control = find(id);
    if (control == nullptr) {
        return CB_ERR;
    }
    int index = control->combo.addString(text);
    // The widget gets the same index as the state, so both lists keep the same sorted order.
    gtk_combo_box_text_insert_text(GTK_COMBO_BOX_TEXT(control->widget), index, text.c_str());
    return index;
}

int GtkDialogControls::comboFindStringExact(int id, const std::string& text) {
    Control* control = find(id);
    return control != nullptr ? control->combo.findStringExact(text) : CB_ERR;
}

int GtkDialogControls::comboSetCurSel(int id, int index) {
    Control* control = find(id);
    if (control == nullptr) {
        return CB_ERR;
    }
    int selected = control->combo.setCurSel(index);
    // selected is -1 when the index was outside the list; the entry is then set from the state's
    // edit text, which is empty.
    gtk_combo_box_set_active(GTK_COMBO_BOX(control->widget), selected);
    gtk_entry_set_text(comboEntry(*control), control->combo.editText().c_str());
    return selected;
}

void GtkDialogControls::setDlgItemText(int id, const std::string& text) {
    Control* control = find(id);
    if (control == nullptr) {
        return;
    }
    // Check buttons are GtkButtons too, so their labels change here; trackbars ignore the call.
    if (control->item->kind == DialogItemKind::EditComboBox) {
        gtk_entry_set_text(comboEntry(*control), text.c_str());
    } else if (GTK_IS_BUTTON(control->widget)) {
        gtk_button_set_label(GTK_BUTTON(control->widget), text.c_str());
    }
}

std::string GtkDialogControls::getDlgItemText(int id) {
    Control* control = find(id);
    if (control == nullptr) {
        return "";
    }
    if (control->item->kind == DialogItemKind::EditComboBox) {
        // Reads the entry itself, so text the user typed is returned.
        return gtk_entry_get_text(comboEntry(*control));
    }
    if (GTK_IS_BUTTON(control->widget)) {
        const char* label = gtk_button_get_label(GTK_BUTTON(control->widget));
        return label != nullptr ? label : "";
    }
    return "";
}

void GtkDialogControls::endDialog(int result) {
    // Only records the result; run's loop ends once the current handler returns.
    ended_ = true;
    result_ = result;
}

// GTK ends the process without a word when the X server goes away under a dialog: the user
// is told why.
int onConnectionLost(::Display*) {
    static const char kLine[] = "kestravo: the X server went away\n";
    // Only write and _exit are used; _exit ends with status 1 without running exit handlers.
    ssize_t ignored = ::write(STDERR_FILENO, kLine, sizeof(kLine) - 1);
    (void)ignored;
    ::_exit(1);
}

}  // namespace

int runModalDialog(const DialogTemplate& dialog, HWND owner, DialogProcedure& procedure) {
    // The owner is an X window, so the dialog lives on the X display too.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        // -1 when no display can be opened; the procedure then never runs.
        return -1;
    }
    useUserLanguage();  // after GTK, which sets the locale its own way
    // The handler GTK installed is put back once the dialog is over.
    XIOErrorHandler toolkits = XSetIOErrorHandler(onConnectionLost);
    GtkDialogControls controls(dialog, procedure);
    int result = controls.run(owner);
    XSetIOErrorHandler(toolkits);
    return result;
}

}  // namespace kestravo
