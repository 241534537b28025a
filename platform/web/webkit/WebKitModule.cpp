// The WebKitGTK engine, built as a module of its own (platform/web loads it when the first
// page is made): WebKitGTK views embedded in the display backend's windows (one GtkWidget per
// view, placed over the host window's client area through WebKitHost). All views share one web
// context, so they share cookies and storage.

// The platform's headers come before GTK's: glib defines TRUE and FALSE as macros.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/web/WebKitModule.h"

#include <webkit2/webkit2.h>

namespace web {

namespace {

WebKitHost* host = nullptr;

// Defines the page side of the query channel and copies console lines to the program.
constexpr const char* kBridgeScript = R"JS((function () {
  var h = window.webkit && window.webkit.messageHandlers;
  if (!h || !h.dravikQuery) return;
  window.mbQuery = function (customMsg, request, onResult) {
    h.dravikQuery.postMessage({ m: Number(customMsg) | 0, r: request === undefined ? '' : String(request) });
  };
  ['log', 'warn', 'error'].forEach(function (name, level) {
    var original = console[name];
    console[name] = function () {
      try {
        h.dravikConsole.postMessage({ l: level, m: Array.prototype.map.call(arguments, String).join(' ') });
      } catch (e) {}
      return original.apply(console, arguments);
    };
  });
})();)JS";

// Offers the page's fetch() calls to the loopback host to the program first
// (WebViewClient::OnAnswerRequest) through the "dravik-answer" scheme; what the program does not
// answer goes out as usual. Other addresses go straight out. No script value crosses into this
// process, so nothing of the script engine lives here.
constexpr const char* kAnswerScheme = "dravik-answer";
constexpr const char* kAnswerScript = R"JS((function () {
  if (!window.fetch) return;
  var fetchOut = window.fetch.bind(window);
  window.fetch = function (input, init) {
    var url = typeof input === 'string' ? input : (input && input.url) || String(input);
    if (url.indexOf('http://127.0.0.1/') !== 0) return fetchOut(input, init);
    return fetchOut('dravik-answer://fetch/?u=' + encodeURIComponent(url)).then(function (r) {
      if (!r.ok) throw new Error('not answered');
      return r;
    }).catch(function () { return fetchOut(input, init); });
  };
})();)JS";

std::string Str(const char* s) { return s ? s : ""; }

// The view's WebKitView, kept on its web view for the scheme's requests.
constexpr const char* kViewKey = "dravik-view";

class WebKitView : public WebView {
 public:
  explicit WebKitView(WebViewClient* client) {
    client_ = client;
    ucm_ = webkit_user_content_manager_new();
    g_signal_connect(ucm_, "script-message-received::dravikQuery", G_CALLBACK(OnScriptQuery), this);
    g_signal_connect(ucm_, "script-message-received::dravikConsole", G_CALLBACK(OnScriptConsole), this);
    webkit_user_content_manager_register_script_message_handler(ucm_, "dravikQuery");
    webkit_user_content_manager_register_script_message_handler(ucm_, "dravikConsole");
    WebKitUserScript* script =
        webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm_, script);
    webkit_user_script_unref(script);
    WebKitUserScript* answer = webkit_user_script_new(kAnswerScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm_, answer);
    webkit_user_script_unref(answer);

    settings_ = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings_, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings_, TRUE);
    webkit_settings_set_enable_developer_extras(settings_, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings_, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings_, FALSE);
    // Software drawing works on every display, virtual ones included.
    webkit_settings_set_hardware_acceleration_policy(settings_, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    Attach(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm_, "settings", settings_,
                                        nullptr)));
  }

  ~WebKitView() override {
    *alive_ = false;
    Detach();
    g_signal_handlers_disconnect_by_data(ucm_, this);
    g_object_unref(ucm_);
    g_object_unref(settings_);
  }

  void SetHost(win::HWND hwnd) override {
    host_ = hwnd;
    Place();
  }
  void SetBounds(const win::RECT& rect) override {
    bounds_ = rect;
    Place();
  }
  void SetVisible(bool visible) override {
    visible_ = visible;
    Place();
  }

  void LoadUrl(const std::string& url) override { webkit_web_view_load_uri(view_, url.c_str()); }
  void Reload() override { webkit_web_view_reload(view_); }
  void StopLoading() override { webkit_web_view_stop_loading(view_); }
  void GoBack() override { webkit_web_view_go_back(view_); }
  void GoForward() override { webkit_web_view_go_forward(view_); }
  bool CanGoBack() const override { return webkit_web_view_can_go_back(view_); }
  bool CanGoForward() const override { return webkit_web_view_can_go_forward(view_); }
  std::string GetUrl() const override { return Str(webkit_web_view_get_uri(view_)); }
  std::string GetTitle() const override { return Str(webkit_web_view_get_title(view_)); }

  void RunJs(const std::string& script, ScriptCallback done) override {
    const std::string body = "(function () {\n" + script + "\n})()";
    struct Pending {
      std::weak_ptr<bool> alive;
      ScriptCallback done;
    };
    webkit_web_view_evaluate_javascript(
        view_, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending> p(static_cast<Pending*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
          bool has = false;
          std::string text;
          if (value) {
            has = !jsc_value_is_undefined(value) && !jsc_value_is_null(value);
            if (has) {
              char* s = jsc_value_to_string(value);
              text = Str(s);
              g_free(s);
            }
            g_object_unref(value);
          }
          if (error) g_error_free(error);  // a script that threw gives no value
          auto alive = p->alive.lock();
          if (alive && *alive && p->done) p->done(has, text);
        },
        new Pending{alive_, std::move(done)});
  }

  bool RunJsAndWait(const std::string& script, std::string* text, int timeoutMs) override {
    auto state = std::make_shared<std::pair<bool, std::string>>(false, std::string());
    RunJs(script, [state](bool, const std::string& value) {
      state->first = true;
      state->second = value;
    });
    host->WaitForGlib([&] { return state->first; }, timeoutMs);
    if (text) *text = state->second;
    return state->first;
  }

  void SetFocus(bool focused) override {
    if (focused) host->FocusChildWidget(view_);
  }
  void SetUserAgent(const std::string& ua) override { webkit_settings_set_user_agent(settings_, ua.c_str()); }
  void SetContextMenuEnabled(bool enabled) override { contextMenu_ = enabled; }
  void SetRequestDataWanted(bool wanted) override { dataWanted_ = wanted; }

  // Answers WebKit's request for a new view: a view related to source (so the page keeps its
  // opener) that replaces this one's.
  GtkWidget* AdoptRelated(WebKitWebView* source) {
    Detach();
    Attach(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", source, "user-content-manager", ucm_,
                                        "settings", settings_, nullptr)));
    Place();
    return GTK_WIDGET(view_);
  }

 private:
  void Attach(WebKitWebView* view) {
    view_ = view;
    g_object_ref_sink(view_);
    g_object_set_data(G_OBJECT(view_), kViewKey, this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(view_, "resource-load-started", G_CALLBACK(OnResourceStarted), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(OnUriChanged), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(OnTitleNotify), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(view_, "close", G_CALLBACK(OnClose), this);
    g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
  }
  void Detach() {
    if (!view_) return;
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_set_data(G_OBJECT(view_), kViewKey, nullptr);
    host->RemoveChildWidget(view_);
    webkit_web_view_stop_loading(view_);
    g_object_unref(view_);
    view_ = nullptr;
  }
  void Place() { host->PlaceChildWidget(view_, host_, bounds_, visible_); }

  // Every handler calls the client last: a client may destroy this view from there.
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !self->client_) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string url = Str(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    g_object_ref(decision);
    const bool cancel = self->client_->OnLoadUrlBegin(url);
    if (cancel) webkit_policy_decision_ignore(decision);
    g_object_unref(decision);
    return cancel;
  }

  static void OnResourceStarted(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                                gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (self->dataWanted_) {
      struct Watch {
        std::weak_ptr<bool> alive;
        WebKitView* self;
      };
      g_signal_connect_data(
          resource, "finished",
          G_CALLBACK(+[](WebKitWebResource* r, gpointer d) {
            auto* w = static_cast<Watch*>(d);
            webkit_web_resource_get_data(
                r, nullptr,
                [](GObject* object, GAsyncResult* result, gpointer d2) {
                  std::unique_ptr<Watch> watch(static_cast<Watch*>(d2));
                  gsize length = 0;
                  guchar* bytes =
                      webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(object), result, &length, nullptr);
                  const std::string body = bytes ? std::string(reinterpret_cast<char*>(bytes), length) : std::string();
                  g_free(bytes);
                  auto alive = watch->alive.lock();
                  if (alive && *alive && watch->self->client_)
                    watch->self->client_->OnLoadUrlEnd(Str(webkit_web_resource_get_uri(WEBKIT_WEB_RESOURCE(object))),
                                                       body);
                },
                new Watch{w->alive, w->self});
          }),
          new Watch{self->alive_, self}, [](gpointer d, GClosure*) { delete static_cast<Watch*>(d); },
          static_cast<GConnectFlags>(0));
    }
    // The main resource went through the navigation check already.
    if (resource == webkit_web_view_get_main_resource(view) || !self->client_) return;
    self->client_->OnLoadUrlBegin(Str(webkit_uri_request_get_uri(request)));
  }

  static void OnUriChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (self->client_) self->client_->OnUrlChanged(Str(webkit_web_view_get_uri(view)));
  }
  static void OnTitleNotify(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (self->client_) self->client_->OnTitleChanged(Str(webkit_web_view_get_title(view)));
  }
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (event == WEBKIT_LOAD_FINISHED && self->client_) self->client_->OnDocumentReady();
  }
  static void OnClose(WebKitWebView*, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (self->client_) self->client_->OnCloseRequested();
  }
  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    // A load given up for another (a new address, a download) is no failure to show.
    if (!self->client_ || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
      return FALSE;
    const std::string html = self->client_->OnLoadFailed(Str(uri));
    if (html.empty()) return FALSE;
    webkit_web_view_load_alternate_html(view, html.c_str(), uri, nullptr);
    return TRUE;
  }
  static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (!self->client_) return nullptr;
    const std::string url = Str(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    WebView* answer = self->client_->OnCreateView(url);
    auto* other = dynamic_cast<WebKitView*>(answer);
    if (!other || other == self) return nullptr;
    return other->AdoptRelated(view);
  }
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer data) {
    return !static_cast<WebKitView*>(data)->contextMenu_;  // TRUE: no menu
  }
 public:
  // A request of the answer scheme: the program's body for the address in "u", or an error that
  // lets the page fetch the address itself.
  static void OnAnswerRequest(WebKitURISchemeRequest* request, gpointer) {
    WebKitWebView* wv = webkit_uri_scheme_request_get_web_view(request);
    auto* self = wv ? static_cast<WebKitView*>(g_object_get_data(G_OBJECT(wv), kViewKey)) : nullptr;
    const std::string uri = Str(webkit_uri_scheme_request_get_uri(request));
    const size_t at = uri.find("?u=");
    std::string address;
    if (at != std::string::npos) {
      char* text = g_uri_unescape_string(uri.c_str() + at + 3, nullptr);
      address = Str(text);
      g_free(text);
    }
    std::string body;
    if (!self || !self->client_ || address.empty() || !self->client_->OnAnswerRequest(address, &body)) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not answered");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    const gsize size = body.size();
    GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(body.data(), size), static_cast<gssize>(size), g_free);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_content_type(response, "application/json");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  }

 private:
  static void OnScriptQuery(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!self->client_ || !jsc_value_is_object(value)) return;
    JSCValue* m = jsc_value_object_get_property(value, "m");
    JSCValue* r = jsc_value_object_get_property(value, "r");
    const int customMsg = jsc_value_to_int32(m);
    char* request = jsc_value_to_string(r);
    const std::string text = Str(request);
    g_free(request);
    g_object_unref(m);
    g_object_unref(r);
    self->client_->OnQuery(customMsg, text);
  }
  static void OnScriptConsole(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!self->client_ || !jsc_value_is_object(value)) return;
    JSCValue* l = jsc_value_object_get_property(value, "l");
    JSCValue* m = jsc_value_object_get_property(value, "m");
    const int level = jsc_value_to_int32(l);
    char* message = jsc_value_to_string(m);
    const std::string text = Str(message);
    g_free(message);
    g_object_unref(l);
    g_object_unref(m);
    self->client_->OnConsole(level, text, Str(webkit_web_view_get_uri(self->view_)), 0);
  }

  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* ucm_ = nullptr;
  WebKitSettings* settings_ = nullptr;
  win::HWND host_ = nullptr;
  win::RECT bounds_{};
  bool visible_ = true;
  bool contextMenu_ = false;
  bool dataWanted_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class WebKitEngine : public WebEngine {
 public:
  std::unique_ptr<WebView> CreateView(WebViewClient* client) override { return std::make_unique<WebKitView>(client); }
  void SetProxy(const ProxySettings& proxy) override {
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(webkit_web_context_get_default());
    if (proxy.host.empty()) {
      webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
      return;
    }
    const std::string uri = "socks5://" + proxy.host + ":" + std::to_string(proxy.port);
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(uri.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
  }
  bool IsReal() const override { return true; }
};

}  // namespace

}  // namespace web

extern "C" __attribute__((visibility("default"))) web::WebEngine* dravik_webkit_create_engine(int version,
                                                                                             web::WebKitHost* h) {
  if (version != web::kWebKitModuleVersion || !h) return nullptr;
  web::host = h;
  // The page's fetch() to the loopback host reaches the program through this scheme; a context
  // takes a scheme once.
  static const bool schemeRegistered = [] {
    // Pages are drawn in software (see the views' settings), yet the context opens a GL display
    // in this process, which maps the GL driver and its compiler (50 MB resident) for nothing:
    // with no GL vendor to find it goes without. Only while the context is made: the page
    // processes it starts later need their display. A vendor list set by the user is kept.
    constexpr const char* kGlVendors = "__EGL_VENDOR_LIBRARY_FILENAMES";
    const bool hideGl = !getenv(kGlVendors) && setenv(kGlVendors, "/nonexistent", 1) == 0;
    WebKitWebContext* context = webkit_web_context_get_default();
    if (hideGl) unsetenv(kGlVendors);
    webkit_web_context_register_uri_scheme(context, web::kAnswerScheme, web::WebKitView::OnAnswerRequest, nullptr,
                                           nullptr);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context),
                                                                web::kAnswerScheme);
    return true;
  }();
  (void)schemeRegistered;
  return new web::WebKitEngine;
}
