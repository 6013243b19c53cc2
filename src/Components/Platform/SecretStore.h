#pragma once

// Platform::SecretStore keeps one secret of the program (the proxy password) in the
// desktop's secret store: the Secret Service (gnome-keyring, KWallet) through QtKeychain,
// under the service "ZydPlayer" and the store's key. Where no secret service answers (a
// bare session, the tests), the secret goes to a file of its own, FallbackFile, made
// user-only (mode 0600) and holding the secret's UTF-8 bytes alone; a secret the service
// took again removes that file. Calls wait for the service (a nested event loop); UI thread.

#include <QString>

namespace Platform {

class SecretStore {
public:
  SecretStore(QString key, QString fallbackFile);

  // The secret; empty when none is kept.
  QString read() const;
  // Keeps Secret (an empty one removes what is kept); false when neither the service nor
  // the file took it.
  bool write(const QString &secret) const;

  // Where the last read or write found or put the secret.
  enum class Place { None, Service, File };
  Place lastPlace() const { return place_; }

private:
  QString key_;
  QString fallbackFile_;
  mutable Place place_ = Place::None;
};

} // namespace Platform
