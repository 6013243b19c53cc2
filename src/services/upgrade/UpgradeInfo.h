#pragma once

// The upgrade information file and the checks every downloaded upgrade passes before it is
// used: the file's keys, the version compare, the Ed25519 signature of the information file
// and the SHA-256 of every listed file. The restart helper (Vizezezi3) runs the same checks
// again before it replaces anything, so this file needs nothing beyond QtCore and libcrypto.
//
// Information file: entries "#" key "=" value. Keys are found in any case, the first
// occurrence counts; a plain value ends at the first control character, "#message={...}"
// runs to the first "}". File addresses: "url", "url0", then "url" + (n + 1) while present;
// each address key has two companions with "sha256" and "size" in place of "url": the
// file's SHA-256 in hexadecimal and its size in bytes. "method": "1" setup program, "2" a
// link, anything else replace. The text is read once into a table of its keys.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace Upgrade {

// The staged copies of the information file and its signature, beside the staged files.
inline constexpr char kStagedInfoName[] = "UpgradeInfo.inf.uTMP";
inline constexpr char kStagedSignatureName[] = "UpgradeInfo.inf.sig.uTMP";
inline constexpr char kStagedSuffix[] = ".uTMP";

// The keys of an information text, read in one pass: where each key's first value starts.
class TInfoKeys {
public:
  explicit TInfoKeys(const QString &text);
  // The value of Key ("#key="); empty when absent.
  QString Value(const QString &key) const;
  // The file addresses in the order of the rules above, with the keys they came from.
  QStringList UrlKeys() const;
  // 0 replace files, 1 setup program, 2 link.
  int Method() const;

private:
  QString text_;
  QHash<QString, qsizetype> starts_; // lower-case key -> its first value's start
};

// The same on a text, for one question.
QString InfoValue(const QString &text, const QString &key);
QStringList InfoUrls(const QString &text);
int InfoMethod(const QString &text);

// Information-file version A against installed version B: +1, 0 or -1 (four numeric parts,
// a missing part is 0; a part that is not a number compares the whole texts).
int CompareVersions(const QString &a, const QString &b);

// The local name of a file address: the last part of its path, percent-decoded.
QString FileNameOfUrl(const QString &url);
// A name that stays inside its folder: not empty, not "." or "..", no "/" or "\".
bool IsPlainFileName(const QString &name);

// True when Signature (base64) is a valid Ed25519 signature of Data under PublicKey
// (base64 of the raw 32-byte key).
bool VerifySignature(const QByteArray &data, const QByteArray &signatureBase64,
                     const QString &publicKeyBase64);
QByteArray Sha256Hex(const QByteArray &data);
QByteArray FileSha256Hex(const QString &fileName); // empty when unreadable

struct TUpgradeFile {
  QString Url;
  QString Name;      // the local name
  QByteArray Sha256; // lower-case hexadecimal
  qint64 Size = 0;   // bytes; more is never accepted
};

// A verified information file.
struct TUpgradeInfo {
  bool Valid = false;
  QString Text;
  QString Version;
  QString Message;
  int Method = 0;
  QList<TUpgradeFile> Files;
};

// Checks the signature first; then every address needs its hash, its size and a plain
// file name, and no name may be listed twice. Anything wrong gives an invalid info (counts
// as no information file).
TUpgradeInfo ParseVerifiedInfo(const QByteArray &data, const QByteArray &signatureBase64,
                               const QString &publicKeyBase64);

// Writes Data to Folder + Name exclusively (an existing file or link of that name is
// removed first; the new file is never opened through a link), mode 0600.
bool WriteNewFile(const QString &fileName, const QByteArray &data);

// The restart helper's work on a folder holding a staged upgrade: the staged information
// file must verify, and every listed file's staged copy must match its hash; then each
// listed file is replaced by a rename (the old one stepping aside under a name that is
// never taken over, and restored when a later rename fails).
// Every staged file ("*.uTMP") is deleted afterwards, also after a refusal. Error is for people.
bool InstallStagedUpgrade(const QString &folder, const QString &publicKeyBase64, QString *error);

// The upgrade section of the settings file.
inline constexpr char kSettingsSection[] = "OnlineUpgrade";
// The server the information files lie on; empty: nothing is ever checked.
QString ServerUrl(const QString &iniFile);
// The release key (base64 of the raw Ed25519 public key), built into the program: the
// build's ZYD_UPGRADE_PUBLIC_KEY. No setting or variable replaces it, so whoever can write
// the settings cannot make the program install their code. Empty (nothing verifies) unless
// a release build sets it.
QString ReleaseKey();

} // namespace Upgrade
