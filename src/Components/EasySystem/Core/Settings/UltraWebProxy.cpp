#include "Components/EasySystem/Core/Settings/UltraWebProxy.h"

#include <atomic>

namespace {
std::atomic<TUltraWebProxy *> globalProxy{nullptr};
constexpr qint32 kRecordVersion = 1;
} // namespace

void SetGlobalWebProxy(TUltraWebProxy *Proxy) {
  globalProxy.store(Proxy);
}

TUltraWebProxy *GlobalWebProxy() {
  return globalProxy.load();
}

TUltraWebProxy::TUltraWebProxy(TUltraLinkObject *owner) : TUltraItemObject(owner) {
  ResetSettingTable(*this, SettingTable());
}

TUltraWebProxy::~TUltraWebProxy() {
  // A global proxy that goes without being cleared must not be left dangling.
  TUltraWebProxy *self = this;
  globalProxy.compare_exchange_strong(self, nullptr);
}

void TUltraWebProxy::LoadFromIni(TUltraRegIniFile *IniFile, const QString &Section) {
  LoadSettingTable(IniFile, Section, *this, SettingTable());
}

void TUltraWebProxy::SaveToIni(TUltraRegIniFile *IniFile, const QString &Section) const {
  SaveSettingTable(IniFile, Section, *this, SettingTable());
}

void TUltraWebProxy::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  if (auto *proxy = dynamic_cast<TUltraWebProxy *>(&dest)) {
    proxy->ProxyUsed = ProxyUsed;
    proxy->ProxyAddress = ProxyAddress;
    proxy->ProxyPort = ProxyPort;
    proxy->ProxyUserName = ProxyUserName;
    proxy->ProxyPassword = ProxyPassword;
  }
}

void TUltraWebProxy::LoadFromStream(TUltraStream &stream) {
  if (stream.ReadInteger() == kRecordVersion) {
    ProxyUsed = stream.ReadBoolean();
    ProxyAddress = stream.ReadString();
    ProxyPort = stream.ReadInteger();
    ProxyUserName = stream.ReadString();
    stream.ReadString(); // the password field; files of older versions may hold one
    const TUltraWebProxy *global = GlobalWebProxy();
    ProxyPassword = global && global != this ? global->ProxyPassword : QString();
  }
  TUltraItemObject::LoadFromStream(stream);
}

void TUltraWebProxy::SaveToStream(TUltraStream &stream) {
  stream.WriteInteger(kRecordVersion);
  stream.WriteBoolean(ProxyUsed);
  stream.WriteString(ProxyAddress);
  stream.WriteInteger(ProxyPort);
  stream.WriteString(ProxyUserName);
  stream.WriteString(QString()); // the password stays in the owner-only options file
  TUltraItemObject::SaveToStream(stream);
}
