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
// INI keys, in the section the caller names, in this order: "ProxyUsed" (Boolean, "0"),
// "ProxyAddress" (text, ""), "ProxyPort" (integer, 80), "ProxyUserName" (text, ""),
// "ProxyPassword" (text, "").
//
// Stream record: Integer version 1, Boolean ProxyUsed, String ProxyAddress, Integer
// ProxyPort, String ProxyUserName, String ProxyPassword (written empty), then the
// TUltraItemObject block. A record of another version keeps the five fields unchanged.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <QString>

class TUltraRegIniFile;

class TUltraWebProxy : public TUltraItemObject {
  ULTRA_CLASS(TUltraWebProxy)
  explicit TUltraWebProxy(TUltraLinkObject *owner = nullptr);
  ~TUltraWebProxy() override;

  bool ProxyUsed = false;
  QString ProxyAddress;
  qint32 ProxyPort = 80;
  QString ProxyUserName;
  QString ProxyPassword;

  // Nothing when IniFile is nullptr; else makes Section current and reads (writes) the
  // five keys with the store's current-section operations.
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
