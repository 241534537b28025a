#include "platform/web/WebKitEngine.h"

#include <dlfcn.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/gtk/GtkBackend.h"
#include "platform/web/WebKitModule.h"
#include "platform/win/System.h"

namespace web {

namespace {

std::string& ModuleOverride() {
  static std::string path;
  return path;
}

// Asks the backend anew at each call: the module's views may outlive a test's backend.
class BackendHost : public WebKitHost {
 public:
  void* DisplayWindowOf(win::HWND hwnd, int* x, int* y) override {
    auto backend = gtk::GetDisplayBackend();
    win::POINT origin{};
    void* window = backend ? backend->DisplayWindowOf(hwnd, &origin) : nullptr;
    *x = origin.x;
    *y = origin.y;
    return window;
  }
  bool WaitForGlib(const std::function<bool()>& done, int timeoutMs) override {
    auto backend = gtk::GetDisplayBackend();
    return backend && backend->WaitForGlib(done, timeoutMs);
  }
};

BackendHost backendHost;

// The module's entry, or null with the reason in *error. The module stays loaded for the
// process's life: its views and the GObject types it registers cannot be unloaded.
WebKitModuleEntry LoadModule(std::string* error) {
  std::vector<std::string> candidates;
  if (!ModuleOverride().empty()) {
    candidates.push_back(ModuleOverride());
  } else {
    candidates.push_back((std::filesystem::path(win::GetModuleDir()) / kWebKitModuleFile).string());
#ifdef DRAVIK_WEBKIT_MODULE_DIR
    candidates.push_back((std::filesystem::path(DRAVIK_WEBKIT_MODULE_DIR) / kWebKitModuleFile).string());
#endif
  }
  for (const std::string& path : candidates) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
      *error = path + ": no such file";
      continue;
    }
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
      const char* why = dlerror();
      *error = why ? why : path;
      return nullptr;
    }
    auto entry = reinterpret_cast<WebKitModuleEntry>(dlsym(module, kWebKitModuleEntry));
    if (!entry) *error = path + ": no engine entry";
    return entry;
  }
  return nullptr;
}

class LazyWebKitEngine : public WebEngine {
 public:
  std::unique_ptr<WebView> CreateView(WebViewClient* client) override {
    WebEngine* engine = Engine();
    return engine ? engine->CreateView(client) : nullptr;
  }
  void SetProxy(const ProxySettings& proxy) override {
    proxy_ = proxy;
    if (engine_) engine_->SetProxy(proxy);
  }
  bool IsReal() const override { return true; }
  bool Loaded() const override { return engine_ || failed_; }
  void Load() override { Engine(); }

 private:
  WebEngine* Engine() {
    if (engine_ || failed_) return engine_.get();
    std::string error;
    if (WebKitModuleEntry entry = LoadModule(&error)) {
      engine_.reset(entry(kWebKitModuleVersion, &backendHost));
      if (!engine_) error = "the web engine module is of another version";
    }
    if (!engine_) {
      failed_ = true;
      win::OutputDebugStringA(("web engine not loaded: " + error + "\n").c_str());
      return nullptr;
    }
    if (proxy_) engine_->SetProxy(*proxy_);
    return engine_.get();
  }

  std::unique_ptr<WebEngine> engine_;
  bool failed_ = false;
  std::optional<ProxySettings> proxy_;
};

}  // namespace

std::shared_ptr<WebEngine> CreateWebKitEngine() {
  if (!gtk::GetDisplayBackend()) return nullptr;
  return std::make_shared<LazyWebKitEngine>();
}

void SetWebKitModuleForTesting(const std::string& path) { ModuleOverride() = path; }

}  // namespace web
