/*
 * Holds a process-wide pointer to the proxy the web clients read, turns a proxy into Qt's
 * application proxy, answers the web engine's proxy login requests from the global proxy, and
 * moves a proxy's fields to and from INI files and stream records. The password travels
 * separately: LoadFromIni and SaveToIni use FStoredPassword to track what the secret store holds,
 * so a save writes only a changed password. LoadFromStream takes the password from the global
 * proxy because records carry an empty one. The destructor clears the global pointer only while it
 * still points at the dying object.
 */
#include "Components/EasySystem/Core/Settings/UltraWebProxy.h"

#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/Platform/SecretStore.h"

#include <QAuthenticator>
#include <QFileInfo>
#include <QNetworkProxy>
#include <atomic>

namespace {
// Read with load and changed with store or compare-exchange; nullptr means no global proxy.
std::atomic<TUltraWebProxy *> globalProxy{nullptr};
// Written first in every record; LoadFromStream reads the five fields only when the record's
// version equals this.
constexpr qint32 kRecordVersion = 1;
// Used both as the key of the legacy INI entry and as the secret store's key.
const QString kPasswordKey = QStringLiteral("ProxyPassword");
} // namespace

void SetGlobalWebProxy(TUltraWebProxy *Proxy) {
  globalProxy.store(Proxy);
}

TUltraWebProxy *GlobalWebProxy() {
  return globalProxy.load();
}

void ApplyApplicationProxy(const TUltraWebProxy &Proxy) {
  // An empty address counts as no proxy even with ProxyUsed set, so Qt's default is restored
  // rather than an HTTP proxy with no host.
  if (!Proxy.ProxyUsed || Proxy.ProxyAddress.isEmpty()) {
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy)); // direct
    return;
  }
  // The port is narrowed to quint16, so a stored 65616 becomes port 80.
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, Proxy.ProxyAddress,
                                                   quint16(Proxy.ProxyPort),
                                                   Proxy.ProxyUserName, Proxy.ProxyPassword));
}

bool AnswerProxyLogin(const QString &ProxyHost, QAuthenticator *Auth) {
  const TUltraWebProxy *proxy = GlobalWebProxy();
  // Auth is tested first, so a null one returns false before anything is read; a proxy without a
  // user name is never answered, and the host must match ProxyAddress ignoring case.
  if (!Auth || !proxy || !proxy->ProxyUsed || proxy->ProxyUserName.isEmpty() ||
      ProxyHost.compare(proxy->ProxyAddress, Qt::CaseInsensitive) != 0)
    return false;
  Auth->setUser(proxy->ProxyUserName);
  Auth->setPassword(proxy->ProxyPassword);
  return true;
}

TUltraWebProxy::TUltraWebProxy(TUltraLinkObject *owner) : TUltraItemObject(owner) {
  // Starts the fields at the table defaults: not used, empty address, port 80, empty user name;
  // the password is not in the table and starts empty.
  ResetSettingTable(*this, SettingTable());
}

TUltraWebProxy::~TUltraWebProxy() {
  // A global proxy that goes without being cleared must not be left dangling.
  TUltraWebProxy *self = this;
  // Swaps only when globalProxy still equals this, so a different proxy made global later is left
  // in place.
  globalProxy.compare_exchange_strong(self, nullptr);
}

QString TUltraWebProxy::PasswordFileOf(const QString &IniFile) {
  // For an options file "/home/u/opts.ini" this gives "/home/u/ProxyPassword.secret".
  return QFileInfo(IniFile).absolutePath() + QStringLiteral("/ProxyPassword.secret");
}

void TUltraWebProxy::LoadFromIni(TUltraRegIniFile *IniFile, const QString &Section) {
  if (!IniFile)
    return;
  // The table keys come first so ProxyUsed and ProxyUserName are known before deciding whether to
  // ask the store.
  LoadSettingTable(IniFile, Section, *this, SettingTable());
  const Platform::SecretStore secrets(kPasswordKey, PasswordFileOf(IniFile->Path()));
  const QString kept = IniFile->ReadString(Section, kPasswordKey, QString());
  if (!kept.isEmpty()) { // an older file's: it goes to the secret store
    ProxyPassword = FStoredPassword = kept;
    // The INI key is blanked only after the store accepted the password; if the write fails the
    // old entry stays and the move is tried again on the next load.
    if (secrets.write(kept))
      IniFile->WriteString(Section, kPasswordKey, QString());
    return;
  }
  // Without a proxy in use and without a user name the store is not asked and FStoredPassword
  // stays empty, so a password set later counts as changed on save.
  ProxyPassword = ProxyUsed || !ProxyUserName.isEmpty() ? secrets.read() : QString();
  FStoredPassword = ProxyPassword;
}

void TUltraWebProxy::SaveToIni(TUltraRegIniFile *IniFile, const QString &Section) const {
  if (!IniFile)
    return;
  SaveSettingTable(IniFile, Section, *this, SettingTable());
  // A failed write leaves FStoredPassword stale, so the next save tries again; the field is
  // mutable because this method is const.
  if (ProxyPassword != FStoredPassword &&
      Platform::SecretStore(kPasswordKey, PasswordFileOf(IniFile->Path())).write(ProxyPassword))
    FStoredPassword = ProxyPassword;
}

void TUltraWebProxy::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  // FStoredPassword is not copied, so the destination still judges on its own next save whether
  // the store needs writing.
  if (auto *proxy = dynamic_cast<TUltraWebProxy *>(&dest)) {
    proxy->ProxyUsed = ProxyUsed;
    proxy->ProxyAddress = ProxyAddress;
    proxy->ProxyPort = ProxyPort;
    proxy->ProxyUserName = ProxyUserName;
    proxy->ProxyPassword = ProxyPassword;
  }
}

void TUltraWebProxy::LoadFromStream(TUltraStream &stream) {
  // For any other version the five fields keep their current values and the base block is read
  // next.
  if (stream.ReadInteger() == kRecordVersion) {
    ProxyUsed = stream.ReadBoolean();
    ProxyAddress = stream.ReadString();
    ProxyPort = stream.ReadInteger();
    ProxyUserName = stream.ReadString();
    // Read only to move past it; its value is discarded.
    stream.ReadString(); // the password field; files of older versions may hold one
    const TUltraWebProxy *global = GlobalWebProxy();
    // A record read into the global proxy itself, or while there is no global proxy, gets an empty
    // password.
    ProxyPassword = global && global != this ? global->ProxyPassword : QString();
  }
  TUltraItemObject::LoadFromStream(stream);
}

void TUltraWebProxy::SaveToStream(TUltraStream &stream) {
  // The order here must stay the same as LoadFromStream's reads.
  stream.WriteInteger(kRecordVersion);
  stream.WriteBoolean(ProxyUsed);
  stream.WriteString(ProxyAddress);
  stream.WriteInteger(ProxyPort);
  stream.WriteString(ProxyUserName);
  stream.WriteString(QString()); // the password stays in the owner-only options file
  TUltraItemObject::SaveToStream(stream);
}
