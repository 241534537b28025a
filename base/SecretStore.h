// Where the remembered sign-in password may be kept: the desktop's secret service (the login
// keyring, reached through libsecret) when one runs. Nothing here writes a file.
//
// Calls block while the secret service answers (it may ask the user to unlock the keyring);
// the store is used on the user-interface thread at sign-in, sign-out and when the sign-in
// dialog opens. Tests hand the settings store a fake (CUserDataMgr::SetSecretStore).
#pragma once

#include <memory>
#include <optional>
#include <string>

class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // A secret service answers on this desktop (asked once per store).
  virtual bool Available() = 0;
  // Keeps the password of the sign-in name, replacing the one kept before; false when it
  // could not be kept.
  virtual bool Store(const std::string& account, const std::string& password) = 0;
  // The password kept for the sign-in name; nothing when none is kept or none can be read.
  virtual std::optional<std::string> Lookup(const std::string& account) = 0;
  virtual void Clear(const std::string& account) = 0;

  // The desktop's secret service. Without a session bus it is unavailable at once, without
  // starting one.
  static std::unique_ptr<SecretStore> Desktop();
};
