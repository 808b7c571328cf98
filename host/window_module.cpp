// The desktop window, built as a module of its own that the program loads only when it shows a window:
// GTK 3 with a WebKitGTK view of the page. Linking these libraries into the program itself would make
// every start pay for loading them, also a start that only serves the page to a browser.
// Main thread only, apart from `vg_window_post`.
#include "host/window_module.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "host/window.h"

namespace vg {
namespace {

struct WindowSettings {
  std::string title;
  int width, height, minWidth, minHeight;
  bool center, decorations, resizable;
};

std::atomic<bool> windowOpen{false};

// A blank window: the page's print window, which the page writes its document into.
bool isBlank(const char* uri) {
  return uri == nullptr || *uri == '\0' || std::string_view(uri) == "about:blank";
}

const char* requestUri(WebKitNavigationAction* action) {
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

// Only our own page may be shown; links to anything else open nowhere in this window. The one new window
// allowed is a blank one.
gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                      gpointer origin) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  const char* uri = requestUri(
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
  const std::string prefix = std::string(static_cast<const char*>(origin)) + "/";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr &&
      std::string(uri).rfind(prefix, 0) == 0) {
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && isBlank(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The print window navigates nowhere: its document is written into it.
gboolean decideBlankPolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                           gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      isBlank(requestUri(webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision))))) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* mainWindow = nullptr;  // main thread only

// window.open("", "_blank") from the page: a view related to the page's (same process, same origin, so
// the page can write into it) in a window of its own. Its print() runs the view's own print dialog, and
// its close() closes the window. Any other address opens nothing.
GtkWidget* createPrintWindow(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  if (!isBlank(requestUri(action))) return nullptr;
  GtkWidget* popup = webkit_web_view_new_with_related_view(view);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (mainWindow != nullptr) gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(mainWindow));
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
  gtk_container_add(GTK_CONTAINER(window), popup);
  g_signal_connect(popup, "decide-policy", G_CALLBACK(decideBlankPolicy), nullptr);
  g_signal_connect(
      popup, "create",
      G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
      nullptr);
  g_signal_connect(popup, "ready-to-show",
                   G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_show_all(GTK_WIDGET(w)); }),
                   window);
  g_signal_connect(popup, "close",
                   G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }),
                   window);
  return popup;
}

gboolean runWindowCommand(gpointer data) {
  const auto command = static_cast<WindowCommand>(GPOINTER_TO_INT(data));
  if (mainWindow == nullptr) return G_SOURCE_REMOVE;
  GtkWindow* window = GTK_WINDOW(mainWindow);
  switch (command) {
    case WindowCommand::kMinimize:
      gtk_window_iconify(window);
      break;
    case WindowCommand::kToggleMaximize:
      if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
      else
        gtk_window_maximize(window);
      break;
    case WindowCommand::kClose:
      gtk_window_close(window);
      break;
    case WindowCommand::kStartDragging: {
      // The press that asked for it is still held: move the window with the pointer from where it is.
      GdkDisplay* display = gtk_widget_get_display(mainWindow);
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
      gint x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
      break;
    }
  }
  return G_SOURCE_REMOVE;
}

bool runWindowHere(const WindowSettings& config, const std::string& url) {
  if (!gtk_init_check(nullptr, nullptr)) return false;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
  GdkGeometry hints{};
  hints.min_width = config.minWidth;
  hints.min_height = config.minHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(GTK_WINDOW(window), config.decorations ? TRUE : FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable ? TRUE : FALSE);
  if (config.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);

  GtkWidget* view = webkit_web_view_new();
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  // The origin is everything before the fragment's "/#".
  static std::string origin;
  origin = url.substr(0, url.find("/#"));
  g_signal_connect(view, "decide-policy", G_CALLBACK(decidePolicy), const_cast<char*>(origin.c_str()));
  g_signal_connect(view, "create", G_CALLBACK(createPrintWindow), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     windowOpen = false;
                     mainWindow = nullptr;
                     gtk_main_quit();
                   }),
                   nullptr);

  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  mainWindow = window;
  windowOpen = true;
  gtk_main();
  return true;
}

// One file chooser request, from the thread that asked to the window's thread.
struct ChooseRequest {
  bool save;
  std::string title, defaultName, filters;
  VgChosenFn done;
  void* context;
};

gboolean runChooser(gpointer data) {
  std::unique_ptr<ChooseRequest> request(static_cast<ChooseRequest*>(data));
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      request->title.c_str(), mainWindow ? GTK_WINDOW(mainWindow) : nullptr,
      request->save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, request->save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (request->save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, request->defaultName.c_str());
  }
  std::istringstream lines(request->filters);
  for (std::string line; std::getline(lines, line);) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, line.substr(0, tab).c_str());
    std::istringstream extensions(line.substr(tab + 1));
    for (std::string ext; std::getline(extensions, ext, ',');)
      gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : ("*." + ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  char* chosen = nullptr;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT)
    chosen = gtk_file_chooser_get_filename(chooser);
  gtk_widget_destroy(dialog);
  request->done(request->context, chosen);
  g_free(chosen);
  return G_SOURCE_REMOVE;
}

}  // namespace
}  // namespace vg

extern "C" {

int vg_window_run(const VgWindowSpec* spec, const char* url) {
  vg::WindowSettings config{spec->title,     spec->width,       spec->height,           spec->minWidth,
                            spec->minHeight, spec->center != 0, spec->decorations != 0, spec->resizable != 0};
  return vg::runWindowHere(config, url) ? 1 : 0;
}

void vg_window_post(int command) {
  if (!vg::windowOpen.load()) return;
  g_idle_add(vg::runWindowCommand, GINT_TO_POINTER(command));
}

int vg_window_choose_file(int save, const char* title, const char* defaultName, const char* filters,
                          VgChosenFn done, void* context) {
  if (!vg::windowOpen.load()) return 0;
  g_idle_add(vg::runChooser, new vg::ChooseRequest{save != 0, title, defaultName ? defaultName : "",
                                                   filters ? filters : "", done, context});
  return 1;
}

}  // extern "C"
