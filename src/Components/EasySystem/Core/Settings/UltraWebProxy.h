#pragma once

// The HTTP proxy that every web transfer of the program uses.
//
// Two instances exist: the one of the player-side general settings section (read from
// and written to the options file) and the global one of the global resource form,
// which the web clients read and which the shell fills from the section with Assign.
// The global one is made known here with SetGlobalWebProxy.
//
// The password is kept in memory and in the desktop's secret store (Platform::SecretStore:
// the Secret Service, else the user-only file "ProxyPassword.secret" beside the options
// file), never in the options file: a "ProxyPassword" an older options file holds is moved
// to the secret store when it is read, and the key is left empty. The store is asked only
// while a proxy is used or has a user name, and written only when the password changed.
// The stream record that other files carry (the download jobs' connection options) stores
// an empty password in its place; reading a record takes the password from the global
// proxy. Nothing here logs or shows it.
//
// INI keys, in the section the caller names: those of SettingTable, in its order.
//
// Stream record: Integer version 1, Boolean ProxyUsed, String ProxyAddress, Integer
// ProxyPort, String ProxyUserName, String ProxyPassword (written empty), then the
// TUltraItemObject block. A record of another version keeps the five fields unchanged.

#include "Components/EasySystem/Core/Settings/UltraSettings.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <QString>

class QAuthenticator;

class TUltraWebProxy : public TUltraItemObject {
  ULTRA_CLASS(TUltraWebProxy)
  explicit TUltraWebProxy(TUltraLinkObject *owner = nullptr);
  ~TUltraWebProxy() override;

  bool ProxyUsed;
  QString ProxyAddress;
  qint32 ProxyPort;
  QString ProxyUserName;
  QString ProxyPassword;

  static constexpr auto SettingTable() {
    using S = TUltraWebProxy;
    return std::tuple{TUltraSetting{"ProxyUsed", &S::ProxyUsed, false},
                      TUltraSetting{"ProxyAddress", &S::ProxyAddress, ""},
                      TUltraSetting{"ProxyPort", &S::ProxyPort, 80},
                      TUltraSetting{"ProxyUserName", &S::ProxyUserName, ""}};
  }

  // Nothing when IniFile is nullptr; else makes Section current and reads (writes) the
  // four keys there, and the password from (to) the secret store.
  void LoadFromIni(TUltraRegIniFile *IniFile, const QString &Section);
  void SaveToIni(TUltraRegIniFile *IniFile, const QString &Section) const;

  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

  // The file the password goes to beside the options file IniFile names, when no secret
  // service answers.
  static QString PasswordFileOf(const QString &IniFile);

private:
  mutable QString FStoredPassword; // what the secret store holds, as far as known
};

// The global proxy (owned by the global resource form, which sets it when it creates the
// proxy and clears it before freeing it); nullptr when there is none.
void SetGlobalWebProxy(TUltraWebProxy *Proxy);
TUltraWebProxy *GlobalWebProxy();

// Makes Proxy Qt's application proxy, which the web engine's pages use: an HTTP proxy with
// its login while ProxyUsed is set and it has an address, else none.
void ApplyApplicationProxy(const TUltraWebProxy &Proxy);
// Fills Auth with the global proxy's login when ProxyHost is the proxy in use (the web
// engine asks so, proxyAuthenticationRequired); false, Auth untouched, otherwise.
bool AnswerProxyLogin(const QString &ProxyHost, QAuthenticator *Auth);
