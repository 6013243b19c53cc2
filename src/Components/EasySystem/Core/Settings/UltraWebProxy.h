#pragma once

// The HTTP proxy that every web transfer of the program uses.
//
// Two instances exist: the one of the player-side general settings section (read from
// and written to the options file) and the global one of the global resource form,
// which the web clients read and which the shell fills from the section with Assign.
// The global one is made known here with SetGlobalWebProxy.
//
// The password is kept in memory and in the options file only (created owner-only). The
// stream record that other files carry (the download jobs' connection options) stores an
// empty password in its place; reading a record takes the password from the global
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
                      TUltraSetting{"ProxyUserName", &S::ProxyUserName, ""},
                      TUltraSetting{"ProxyPassword", &S::ProxyPassword, ""}};
  }

  // Nothing when IniFile is nullptr; else makes Section current and reads (writes) the
  // five keys there.
  void LoadFromIni(TUltraRegIniFile *IniFile, const QString &Section);
  void SaveToIni(TUltraRegIniFile *IniFile, const QString &Section) const;

  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;
};

// The global proxy (owned by the global resource form, which sets it when it creates the
// proxy and clears it before freeing it); nullptr when there is none.
void SetGlobalWebProxy(TUltraWebProxy *Proxy);
TUltraWebProxy *GlobalWebProxy();
