#include "platform/gtk/GtkFileDialog.h"

// The platform's headers come before GTK's: glib defines TRUE and FALSE as macros.
#include <sstream>
#include <vector>

#include "platform/win/FileDialog.h"

#include <gtk/gtk.h>

namespace gtk {

namespace {

// "name|patterns|name|patterns||" into (name, ["*.png", ...]) pairs.
std::vector<std::pair<std::string, std::vector<std::string>>> ParseFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::stringstream in(filter);
  for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;
    std::vector<std::string> patterns;
    std::stringstream ps(parts[i + 1]);
    for (std::string p; std::getline(ps, p, ';');)
      if (!p.empty()) patterns.push_back(p);
    out.emplace_back(parts[i], patterns);
  }
  return out;
}

bool RunChooser(const win::OPENFILENAME& request, std::string* path) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new("Open", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  for (const auto& [name, patterns] : ParseFilter(request.filter)) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, name.c_str());
    for (const std::string& p : patterns) gtk_file_filter_add_pattern(f, p.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), f);
  }
  // Another program may destroy the chooser's window: GTK then ends the dialog itself, and held
  // here, it is not ended twice.
  g_object_ref(dialog);
  bool chosen = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
  if (chosen) {
    gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (file) {
      *path = file;
      g_free(file);
    }
  }
  gtk_widget_destroy(dialog);
  g_object_unref(dialog);
  return chosen && !path->empty();
}

}  // namespace

void InstallFileDialog() { win::SetFileDialogHandler(RunChooser); }

}  // namespace gtk
