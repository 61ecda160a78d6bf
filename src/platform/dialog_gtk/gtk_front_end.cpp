// The on-screen front end of the dialog runtime: GTK 3 widgets at the
// template's positions. Built as its own module so that the SDK library
// carries no GUI dependency; the runtime loads it only when a dialog opens
// with a display present. It reaches the dialog only through the dialog's
// inline and virtual members.
#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog.h"
#include "platform/dialog_front_end.h"
#include "platform/dialog_paint.h"

namespace {

using platform::ControlKind;
using platform::Dialog;
using platform::DialogControl;

// The same font that the style sheet in Open gives the widgets, so painted tab labels match the
// rest.
constexpr const char* kFont = "Sans 8";

// Template positions and sizes are in dialog units and pass through these two; a page's X() and
// Y() are pixels already.
int PxX(int32_t units) { return platform::DialogUnitsToPixelsX(units); }
int PxY(int32_t units) { return platform::DialogUnitsToPixelsY(units); }

// "&Exposure" shows as "Exposure": mnemonics are not offered.
std::string Caption(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    // Of a doubled & the first is kept and the second dropped, so A&&B shows as A&B. An & at the
    // very end stays.
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
    shown += text[i];
  }
  return shown;
}

// Red is the lowest byte and blue the third, so 0x0000FF is pure red. Cairo takes each part as 0
// to 1.
void SetColor(cairo_t* cr, platform::ColorRef color) {
  cairo_set_source_rgb(cr, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, ((color >> 16) & 0xFF) / 255.0);
}

// The tab painting of the dialog procedures, onto cairo.
class CairoPainter : public platform::DialogPainter {
 public:
  CairoPainter(cairo_t* cr, GtkWidget* widget) : cr_(cr), widget_(widget) {}
  void FillRect(const platform::PixelRect& rect, const platform::SolidBrush& brush) override {
    SetColor(cr_, brush.color);
    cairo_rectangle(cr_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    cairo_fill(cr_);
    // OnTabDraw reads this back as the area the procedure gave the tab, for its outline and for
    // finding the tab under a press.
    lastFill = rect;
  }
  void SetBkColor(platform::ColorRef) override {}
  platform::TextExtent GetTextExtent(const std::string& text) override {
    PangoLayout* layout = Layout(text);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return platform::TextExtent{w, h};
  }
  void TextOut(int32_t x, int32_t y, const std::string& text) override {
    PangoLayout* layout = Layout(text);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout);
    g_object_unref(layout);
  }
  platform::PixelRect lastFill;

 private:
  // The caller owns the layout and has to unref it. The layout copies the font description, so
  // that can be freed here.
  PangoLayout* Layout(const std::string& text) {
    PangoLayout* layout = gtk_widget_create_pango_layout(widget_, text.c_str());
    PangoFontDescription* font = pango_font_description_from_string(kFont);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    return layout;
  }
  cairo_t* cr_;
  GtkWidget* widget_;
};

// Mirrors a dialog and its pages in widgets. A widget's signal goes through its Bound to Act,
// which calls a User method of the dialog; the dialog reports the outcome to ControlChanged, and
// Sync writes it into the widget. The dialog's state decides, the widgets only show it.
class GtkFrontEnd : public platform::DialogFrontEnd {
 public:
  bool Open(Dialog& root) override;
  void Pump() override { gtk_main_iteration_do(TRUE); }
  // Null means the default main context, the one Pump waits on; it can be woken from any thread.
  void Wake() override { g_main_context_wakeup(nullptr); }
  void Close() override;
  void ControlChanged(Dialog& dialog, const DialogControl& control) override;
  void WindowChanged(Dialog& dialog) override;

 private:
  struct Bound {
    GtkFrontEnd* self;
    Dialog* dialog;
    int32_t id;
  };
  struct TabArea {
    std::vector<platform::PixelRect> rects;
  };

  GtkWidget* Build(Dialog& dialog);
  GtkWidget* MakeWidget(Dialog& dialog, DialogControl& control, GtkWidget* previousRadio);
  GtkWidget* MakeRadio(GtkWidget* fixed, const DialogControl& control, GtkWidget* previousRadio);
  void Sync(Dialog& dialog, const DialogControl& control, GtkWidget* widget);
  Bound* Bind(Dialog& dialog, int32_t id);
  void PlacePage(Dialog& page);
  void CentreTallWidgets();

  static void OnClicked(GtkButton*, Bound* b) { b->self->Act([&] { b->dialog->UserClick(b->id); }, *b); }
  // GTK has already flipped the box by now; if UserClick leaves the state as it was, the Sync at
  // the end of Act flips it back.
  static void OnToggled(GtkToggleButton*, Bound* b) { b->self->Act([&] { b->dialog->UserClick(b->id); }, *b); }
  // A click on a radio button toggles the one it leaves as well: only the chosen one counts.
  static void OnRadioToggled(GtkToggleButton* button, Bound* b) {
    if (gtk_toggle_button_get_active(button)) OnToggled(button, b);
  }
  static void OnEdited(GtkEditable* editable, Bound* b) {
    const std::string text = gtk_entry_get_text(GTK_ENTRY(editable));
    b->self->Act([&] { b->dialog->UserType(b->id, text); }, *b);
  }
  static void OnScaled(GtkRange* range, Bound* b) {
    const auto position = static_cast<int32_t>(gtk_range_get_value(range));
    b->self->Act([&] { b->dialog->UserMoveTrackbar(b->id, position); }, *b);
  }
  static void OnChosen(GtkComboBox* box, Bound* b) {
    const int32_t index = gtk_combo_box_get_active(box);
    b->self->Act([&] { b->dialog->UserSelectListItem(b->id, index); }, *b);
  }
  static void OnStepUp(GtkButton*, Bound* b) { b->self->Act([&] { b->dialog->UserStepUpDown(b->id, 1); }, *b); }
  static void OnStepDown(GtkButton*, Bound* b) { b->self->Act([&] { b->dialog->UserStepUpDown(b->id, -1); }, *b); }
  static gboolean OnTabDraw(GtkWidget* widget, cairo_t* cr, Bound* b);
  static gboolean OnTabPress(GtkWidget* widget, GdkEventButton* event, Bound* b);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, GtkFrontEnd* self);
  static gboolean OnKey(GtkWidget*, GdkEventKey* event, GtkFrontEnd* self);

  // A user action; afterwards the widget shows the control's state again
  // (a refused edit, a kept-in-range slider).
  template <typename F>
  void Act(F&& action, const Bound& b) {
    // Sync's own changes raise the same GTK signals as the user's. updating_ keeps them from
    // coming back as user actions and notifying the procedure again.
    if (updating_ || root_ == nullptr || root_->Ended()) return;
    action();
    if (root_->Ended()) return;
    if (DialogControl* control = b.dialog->Control(b.id)) ControlChanged(*b.dialog, *control);
  }

  Dialog* root_ = nullptr;
  GtkWidget* window_ = nullptr;
  std::map<std::pair<Dialog*, int32_t>, GtkWidget*> widgets_;
  std::map<Dialog*, GtkWidget*> containers_;
  // Each radio group has a hidden member that is active while none of the
  // visible ones is checked: GTK never unchecks a radio button by itself.
  std::map<GtkWidget*, GtkWidget*> noneChecked_;
  std::map<std::pair<Dialog*, int32_t>, TabArea> tabs_;
  std::vector<std::unique_ptr<Bound>> bounds_;
  // Where the template puts each widget, in pixels of its container.
  struct Placed {
    GtkWidget* widget;
    GtkWidget* fixed;
    int x, y, height;
  };
  std::vector<Placed> placed_;
  bool updating_ = false;
};

// Each Bound is allocated on its own, so the address handed to GTK stays valid as bounds_ grows.
GtkFrontEnd::Bound* GtkFrontEnd::Bind(Dialog& dialog, int32_t id) {
  bounds_.push_back(std::make_unique<Bound>(Bound{this, &dialog, id}));
  return bounds_.back().get();
}

GtkWidget* GtkFrontEnd::MakeRadio(GtkWidget* fixed, const DialogControl& control, GtkWidget* previousRadio) {
  // Consecutive radio buttons form a group, as the dialog runtime groups them.
  GtkWidget* none = previousRadio ? noneChecked_[previousRadio] : nullptr;
  // A radio button that does not follow another starts a new group. A fresh GTK radio button is
  // active, so the hidden one begins as the chosen member; no_show_all keeps it out of sight when
  // the window is shown.
  if (none == nullptr) {
    none = gtk_radio_button_new(nullptr);
    gtk_widget_set_no_show_all(none, TRUE);
    gtk_fixed_put(GTK_FIXED(fixed), none, 0, 0);
  }
  GtkWidget* widget = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(none), Caption(control.text).c_str());
  noneChecked_[widget] = none;
  return widget;
}

GtkWidget* GtkFrontEnd::MakeWidget(Dialog& dialog, DialogControl& control, GtkWidget* previousRadio) {
  GtkWidget* widget = nullptr;
  Bound* b = Bind(dialog, control.id);
  switch (control.kind) {
    case ControlKind::Static:
      widget = gtk_label_new(Caption(control.text).c_str());
      gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
      gtk_label_set_yalign(GTK_LABEL(widget), 0.0f);
      break;
    case ControlKind::GroupBox:
      widget = gtk_frame_new(Caption(control.text).c_str());
      break;
    case ControlKind::PushButton:
      widget = gtk_button_new_with_label(Caption(control.text).c_str());
      g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), b);
      break;
    case ControlKind::CheckBox:
      widget = gtk_check_button_new_with_label(Caption(control.text).c_str());
      g_signal_connect(widget, "toggled", G_CALLBACK(OnToggled), b);
      break;
    case ControlKind::RadioButton:
      widget = MakeRadio(containers_[&dialog], control, previousRadio);
      g_signal_connect(widget, "toggled", G_CALLBACK(OnRadioToggled), b);
      break;
    case ControlKind::Edit:
      widget = gtk_entry_new();
      // An entry's default width could exceed the template's; one character lets the size request
      // below decide.
      gtk_entry_set_width_chars(GTK_ENTRY(widget), 1);
      gtk_editable_set_editable(GTK_EDITABLE(widget), !(control.style & platform::kStyleReadOnly));
      g_signal_connect(widget, "changed", G_CALLBACK(OnEdited), b);
      break;
    case ControlKind::UpDown: {
      widget = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      GtkWidget* up = gtk_button_new_with_label("\u25B4");
      GtkWidget* down = gtk_button_new_with_label("\u25BE");
      for (GtkWidget* arrow : {up, down}) gtk_box_pack_start(GTK_BOX(widget), arrow, TRUE, TRUE, 0);
      g_signal_connect(up, "clicked", G_CALLBACK(OnStepUp), b);
      g_signal_connect(down, "clicked", G_CALLBACK(OnStepDown), b);
      break;
    }
    case ControlKind::Trackbar:
      widget = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
      gtk_scale_set_draw_value(GTK_SCALE(widget), FALSE);
      g_signal_connect(widget, "value-changed", G_CALLBACK(OnScaled), b);
      break;
    case ControlKind::ComboBox:
      widget = gtk_combo_box_text_new();
      g_signal_connect(widget, "changed", G_CALLBACK(OnChosen), b);
      break;
    case ControlKind::TabControl:
      widget = gtk_drawing_area_new();
      // A drawing area gets no button presses unless it asks for them.
      gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK);
      g_signal_connect(widget, "draw", G_CALLBACK(OnTabDraw), b);
      g_signal_connect(widget, "button-press-event", G_CALLBACK(OnTabPress), b);
      break;
  }
  const platform::ControlTemplate& t = *control.source;
  // Drop-down lists are as high as their closed box.
  const int height = control.kind == ControlKind::ComboBox ? PxY(14) : PxY(t.height);
  gtk_widget_set_size_request(widget, PxX(t.width), height);
  return widget;
}

GtkWidget* GtkFrontEnd::Build(Dialog& dialog) {
  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, PxX(dialog.Template().width), PxY(dialog.Template().height));
  // Entered before the controls are made: MakeWidget looks it up for radio buttons, and PlacePage
  // needs the parent's container.
  containers_[&dialog] = fixed;
  GtkWidget* previousRadio = nullptr;
  for (DialogControl& control : dialog.Controls()) {
    GtkWidget* widget = MakeWidget(dialog, control, previousRadio);
    // Another kind of control ends the group. The rule has to match UserClick, or widgets and
    // dialog would disagree on which buttons a click clears.
    previousRadio = control.kind == ControlKind::RadioButton ? widget : nullptr;
    const Placed place{widget, fixed, PxX(control.source->x), PxY(control.source->y), PxY(control.source->height)};
    gtk_fixed_put(GTK_FIXED(fixed), widget, place.x, place.y);
    placed_.push_back(place);
    // Controls with kStaticId stay out, as Control finds none by that id. What they show is set
    // once, by the Sync below.
    if (control.id != platform::kStaticId) widgets_[{&dialog, control.id}] = widget;
    Sync(dialog, control, widget);
  }
  // Pages go over the control they sit in.
  for (const auto& page : dialog.Pages()) {
    GtkWidget* child = Build(*page);
    // Put at 0, 0 first because PlacePage moves the child, which works only for one already in the
    // container.
    gtk_fixed_put(GTK_FIXED(fixed), child, 0, 0);
    PlacePage(*page);
  }
  return fixed;
}

// A widget that cannot be as low as the template says stays centred on its
// place, so a slider's trough lines up with the label beside it. Sizes are
// only known once the widgets are inside the window and styled.
void GtkFrontEnd::CentreTallWidgets() {
  for (const Placed& p : placed_) {
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height(p.widget, &minimum, &natural);
    // With 20 pixels in the template and a minimum of 34 the widget moves up by 7. The floor of 0
    // covers widgets lower than the template's height, as a closed drop-down list can be.
    const int shift = std::max(0, minimum - p.height) / 2;
    if (shift > 0) gtk_fixed_move(GTK_FIXED(p.fixed), p.widget, p.x, p.y - shift);
  }
}

// Page positions count from the host control: a page at 4, 24 whose host starts at pixel 10, 10
// lands at 14, 34. Without a host control they count from the parent's corner.
void GtkFrontEnd::PlacePage(Dialog& page) {
  GtkWidget* child = containers_[&page];
  Dialog* parent = page.Parent();
  int x = page.X(), y = page.Y();
  if (const DialogControl* host = parent->Control(page.HostControl())) {
    x += PxX(host->source->x);
    y += PxY(host->source->y);
  }
  gtk_fixed_move(GTK_FIXED(containers_[parent]), child, x, y);
  // Has to come before the show below, since gtk_widget_show_all skips a widget with this flag. It
  // also keeps a hidden page hidden when Open shows the whole window.
  gtk_widget_set_no_show_all(child, !page.Visible());
  if (page.Visible())
    gtk_widget_show_all(child);
  else
    gtk_widget_hide(child);
}

// Writes a control's state into its widget, with updating_ set throughout so that Act ignores the
// signals this raises. Calls must not nest, because the flag is cleared at the end, not restored.
void GtkFrontEnd::Sync(Dialog& dialog, const DialogControl& control, GtkWidget* widget) {
  updating_ = true;
  gtk_widget_set_sensitive(widget, control.enabled);
  switch (control.kind) {
    case ControlKind::Static:
      gtk_label_set_text(GTK_LABEL(widget), Caption(control.text).c_str());
      break;
    case ControlKind::CheckBox:
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), control.checked != 0);
      break;
    case ControlKind::RadioButton:
      // GTK keeps one member of a group active, so clearing the active button means activating the
      // hidden one. A button that is not active needs nothing.
      if (control.checked)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), TRUE);
      else if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)))
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(noneChecked_[widget]), TRUE);
      break;
    case ControlKind::Edit:
      // Rewriting an entry moves the caret, so equal text is left alone. The texts differ when,
      // say, UserType refused a letter in a number-only edit; the entry then goes back.
      if (control.text != gtk_entry_get_text(GTK_ENTRY(widget)))
        gtk_entry_set_text(GTK_ENTRY(widget), control.text.c_str());
      break;
    case ControlKind::Trackbar:
      // GTK wants a maximum above the minimum, so a range of 5 to 5 is shown as 5 to 6;
      // UserMoveTrackbar still clamps the position to 5.
      gtk_range_set_range(GTK_RANGE(widget), control.rangeMin,
                          control.rangeMax > control.rangeMin ? control.rangeMax : control.rangeMin + 1);
      gtk_range_set_value(GTK_RANGE(widget), control.position);
      break;
    case ControlKind::ComboBox: {
      GtkComboBoxText* box = GTK_COMBO_BOX_TEXT(widget);
      gtk_combo_box_text_remove_all(box);
      for (const std::string& item : control.items) gtk_combo_box_text_append_text(box, item.c_str());
      gtk_combo_box_set_active(GTK_COMBO_BOX(widget), control.selection);
      break;
    }
    case ControlKind::TabControl:
      gtk_widget_queue_draw(widget);
      break;
    default:
      break;
  }
  (void)dialog;
  updating_ = false;
}

gboolean GtkFrontEnd::OnTabDraw(GtkWidget* widget, cairo_t* cr, Bound* b) {
  DialogControl* control = b->dialog->Control(b->id);
  if (control == nullptr) return FALSE;
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  CairoPainter painter(cr, widget);
  TabArea& area = b->self->tabs_[{b->dialog, b->id}];
  area.rects.clear();
  int tabBottom = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(control->items.size()); ++i) {
    // Reset for each tab: if the procedure fills nothing, the tab must not inherit the area of the
    // one before it.
    painter.lastFill = {};
    b->dialog->PaintItem(b->id, i, painter);
    const platform::PixelRect r = painter.lastFill;
    area.rects.push_back(r);
    tabBottom = std::max(tabBottom, r.bottom);
    cairo_set_source_rgb(cr, i == control->selection ? 0.2 : 0.6, i == control->selection ? 0.2 : 0.6, 0.6);
    cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top);
    cairo_stroke(cr);
  }
  cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
  cairo_rectangle(cr, 0.5, tabBottom + 0.5, width - 1, height - tabBottom - 1);
  cairo_stroke(cr);
  return TRUE;
}

gboolean GtkFrontEnd::OnTabPress(GtkWidget*, GdkEventButton* event, Bound* b) {
  const TabArea& area = b->self->tabs_[{b->dialog, b->id}];
  for (size_t i = 0; i < area.rects.size(); ++i) {
    const platform::PixelRect& r = area.rects[i];
    // Right and bottom edges lie outside, so where two tabs meet a press belongs to just one.
    if (event->x >= r.left && event->x < r.right && event->y >= r.top && event->y < r.bottom) {
      b->self->Act([&] { b->dialog->UserSelectTab(b->id, static_cast<int32_t>(i)); }, *b);
      return TRUE;
    }
  }
  return FALSE;
}

// TRUE keeps GTK from destroying the window by itself; if the procedure takes kWmClose, the dialog
// stays open.
gboolean GtkFrontEnd::OnDelete(GtkWidget*, GdkEvent*, GtkFrontEnd* self) {
  if (self->root_ && !self->updating_) self->root_->UserCancel();
  return TRUE;  // the runtime closes the window
}

// Sees keys before the focused widget does. A true result consumes the key; false, as when the
// root has no default button, lets the widget have it.
gboolean GtkFrontEnd::OnKey(GtkWidget*, GdkEventKey* event, GtkFrontEnd* self) {
  if (self->root_ == nullptr) return FALSE;
  if (event->keyval == GDK_KEY_Escape) return self->root_->UserCancel();
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) return self->root_->UserEnter();
  return FALSE;
}

bool GtkFrontEnd::Open(Dialog& root) {
  // Returns false when no display can be opened, where gtk_init would end the process.
  if (!gtk_init_check(nullptr, nullptr)) return false;
  root_ = &root;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "* { font: 8pt Sans; } button, entry, combobox button "
                                       "{ padding: 0 2px; min-height: 0; min-width: 0; }", -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), root.Template().caption);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);
  gtk_container_add(GTK_CONTAINER(window_), Build(root));
  CentreTallWidgets();
  gtk_widget_show_all(window_);
  return true;
}

// With root_ cleared, events still queued cannot reach the dialog as user actions. The loop then
// handles them, so the window's removal is processed before this returns.
void GtkFrontEnd::Close() {
  if (window_) gtk_widget_destroy(window_);
  window_ = nullptr;
  root_ = nullptr;
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void GtkFrontEnd::ControlChanged(Dialog& dialog, const DialogControl& control) {
  auto it = widgets_.find({&dialog, control.id});
  if (it != widgets_.end()) Sync(dialog, control, it->second);
}

// The root is left out because PlacePage needs a parent; a page that Build has not seen has no
// container to move.
void GtkFrontEnd::WindowChanged(Dialog& dialog) {
  if (containers_.count(&dialog) && dialog.Parent()) PlacePage(dialog);
}

// GTK runs one dialog at a time in the process.
std::mutex& GtkLock() {
  static std::mutex lock;
  return lock;
}

// Holds GtkLock for its whole life, so another thread creating a front end waits until this one is
// deleted. A mutex must be released by the thread that locked it, so the front end has to be
// deleted on the thread that created it.
class LockedFrontEnd : public GtkFrontEnd {
 public:
  LockedFrontEnd() : guard_(GtkLock()) {}

 private:
  std::lock_guard<std::mutex> guard_;
};

}  // namespace

// The C name lets a loader find the function as kDialogFrontEndFactory. A caller with another
// interface version gets null, as its virtual calls might not fit. The caller owns the result.
extern "C" __attribute__((visibility("default"))) platform::DialogFrontEnd* ZintorCreateDialogFrontEnd(int version) {
  if (version != platform::kDialogFrontEndVersion) return nullptr;
  return new LockedFrontEnd();
}
