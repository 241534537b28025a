// The floor under the program at rest: a bare GTK 3 window of the main window's size doing only
// what the program must do in a still market, the plainest way GTK allows. A 250 ms timer with
// nothing to do (the pump); the clock drawn again every second; the notice ticker sliding its next
// notice in, ten frames of 20 ms every 4 s. No back buffers, nothing kept between draws.
// The argument says what a draw does: "text" fills the damaged part and shapes and draws the
// clock's and the notice's text, "fill" only fills, "none" leaves the clock and the ticker out
// (the timer alone). Ends on SIGTERM.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstring>
#include <ctime>

namespace {

constexpr int kWidth = 1440, kHeight = 840;
constexpr GdkRectangle kClock{1270, 812, 162, 28};
constexpr GdkRectangle kTicker{400, 812, 560, 28};
constexpr int kSlideSteps = 10;

GtkWidget* area = nullptr;
bool withText = false;
int step = 0;
bool sliding = false;

gboolean Draw(GtkWidget* widget, cairo_t* cr, gpointer) {
  cairo_set_source_rgb(cr, 0.11, 0.12, 0.14);
  cairo_paint(cr);
  if (!withText) return TRUE;
  char clock[64];
  const std::time_t now = std::time(nullptr);
  std::strftime(clock, sizeof clock, "%d/%m/%y %H:%M:%S UTC+0", std::localtime(&now));
  cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, clock);
  cairo_move_to(cr, kClock.x, kClock.y + 4);
  pango_cairo_show_layout(cr, layout);
  pango_layout_set_text(layout, "Notice: trading hours change on Monday for the metals", -1);
  cairo_move_to(cr, kTicker.x, kTicker.y + kTicker.height - step * kTicker.height / kSlideSteps);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  return TRUE;
}

void Damage(const GdkRectangle& r) { gtk_widget_queue_draw_area(area, r.x, r.y, r.width, r.height); }

gboolean Pump(gpointer) { return G_SOURCE_CONTINUE; }

gboolean ClockTick(gpointer) {
  Damage(kClock);
  return G_SOURCE_CONTINUE;
}

gboolean SlideStep(gpointer) {
  Damage(kTicker);
  if (++step < kSlideSteps) return G_SOURCE_CONTINUE;
  step = 0;
  sliding = false;
  return G_SOURCE_REMOVE;
}

gboolean NextNotice(gpointer) {
  if (!sliding) {
    sliding = true;
    g_timeout_add(20, SlideStep, nullptr);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* mode = argc > 1 ? argv[1] : "text";
  withText = std::strcmp(mode, "text") == 0;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "GTK floor");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  area = gtk_drawing_area_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  g_signal_connect(area, "draw", G_CALLBACK(Draw), nullptr);
  g_timeout_add(250, Pump, nullptr);
  if (std::strcmp(mode, "none") != 0) {
    g_timeout_add(1000, ClockTick, nullptr);
    g_timeout_add(4000, NextNotice, nullptr);
  }
  g_unix_signal_add(SIGTERM, [](gpointer) -> gboolean {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
