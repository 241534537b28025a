#include "base/SecretStore.h"

// Before GLib's headers, whose TRUE and FALSE macros would rename the core's constants.
#include "platform/win/System.h"

#include <libsecret/secret.h>

#include <string>

namespace {

const SecretSchema* Schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};  // the attribute list ends at the first unnamed entry
    s.name = "example.dravik.Speed.SignIn";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

class DesktopSecrets : public SecretStore {
 public:
  bool Available() override {
    if (!checked_) {
      checked_ = true;
      // GLib would launch a bus of its own when none is named: never from here.
      if (win::SessionBusNamed()) {
        // A look-up that finds nothing still answers; without a secret service it fails.
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "account", "", nullptr);
        available_ = error == nullptr;
        if (found) secret_password_free(found);
        if (error) g_error_free(error);
      }
    }
    return available_;
  }

  bool Store(const std::string& account, const std::string& password) override {
    if (!Available()) return false;
    GError* error = nullptr;
    const std::string label = "Dravik Speed sign-in: " + account;
    const gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(),
                                                   nullptr, &error, "account", account.c_str(), nullptr);
    if (error) g_error_free(error);
    return ok && !error;
  }

  std::optional<std::string> Lookup(const std::string& account) override {
    if (!Available()) return std::nullopt;
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "account", account.c_str(), nullptr);
    if (error) g_error_free(error);
    if (!found) return std::nullopt;
    std::string password = found;
    secret_password_free(found);
    return password;
  }

  void Clear(const std::string& account) override {
    if (!Available()) return;
    GError* error = nullptr;
    secret_password_clear_sync(Schema(), nullptr, &error, "account", account.c_str(), nullptr);
    if (error) g_error_free(error);
  }

 private:
  bool checked_ = false;
  bool available_ = false;
};

}  // namespace

std::unique_ptr<SecretStore> SecretStore::Desktop() { return std::make_unique<DesktopSecrets>(); }
