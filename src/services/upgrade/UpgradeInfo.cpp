/*
 * Reads the upgrade information text into a table of key positions, compares versions, verifies an
 * Ed25519 signature over the raw information bytes and hashes files with SHA-256.
 * ParseVerifiedInfo ties these together: nothing is parsed until the signature verifies, and one
 * bad file entry rejects the whole information. WriteNewFile stages files exclusively.
 * InstallStagedUpgrade repeats every check on the staged copies before swapping each listed file
 * in by rename, undoing earlier swaps when one fails. ServerUrl and ReleaseKey supply the address
 * from the settings and the key from the build.
 */
#include "services/upgrade/UpgradeInfo.h"

#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace Upgrade {

namespace {

// "url" -> "sha256", "url3" -> "sha2563"; the same with "size".
QString CompanionKeyOf(const QString &urlKey, QLatin1StringView companion) {
  return companion + urlKey.mid(3);
}

bool IsHex64(const QByteArray &text) {
  // The text must be exactly 64 lower-case hex digits; upper case fails, so the caller lowers the
  // text first.
  if (text.size() != 64)
    return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  return true;
}

// A size written in decimal digits only; -1 otherwise.
qint64 SizeOf(const QString &text) {
  bool ok = false;
  const qint64 size = text.toLongLong(&ok);
  // toLongLong alone would accept a sign, so "+5" is rejected here by the digit check and gives
  // -1, just like "12a" or an empty text.
  for (QChar c : text)
    ok = ok && c.isDigit() && c.unicode() < 128;
  return ok && !text.isEmpty() ? size : -1;
}

} // namespace

// Every "#" starts a key that runs to the next "=", ending early at another "#" or a
// control character; each character is looked at once.
TInfoKeys::TInfoKeys(const QString &text) : text_(text) {
  // A "#" that stops a key starts the next key at once: "#a#b=1" registers only b, whose value
  // starts at index 5. After an "=" the search goes on from there, so a "#" inside a value also
  // starts a key.
  for (qsizetype at = text_.indexOf(u'#'); at >= 0;) {
    qsizetype end = at + 1;
    while (end < text_.size() && text_.at(end) != u'=' && text_.at(end) != u'#' &&
           text_.at(end).unicode() >= 32)
      ++end;
    if (end < text_.size() && text_.at(end) == u'=') {
      const QString key = text_.mid(at + 1, end - at - 1).toLower();
      if (!starts_.contains(key)) // the first occurrence counts
        starts_.insert(key, end + 1);
    }
    at = end < text_.size() && text_.at(end) == u'#' ? end : text_.indexOf(u'#', end);
  }
}

QString TInfoKeys::Value(const QString &key) const {
  const auto found = starts_.constFind(key.toLower());
  if (found == starts_.cend())
    return {};
  const qsizetype start = *found;
  // A message in braces may span lines and runs to the first "}", or to the end of the text when
  // none follows; "#message={hi}" gives "hi".
  if (key.compare(QLatin1String("message"), Qt::CaseInsensitive) == 0 &&
      start < text_.size() && text_.at(start) == u'{') {
    const qsizetype end = text_.indexOf(u'}', start + 1);
    return text_.mid(start + 1, end < 0 ? -1 : end - start - 1);
  }
  // Any other value stops at the first character below 32, so a tab ends it too.
  qsizetype end = start;
  while (end < text_.size() && text_.at(end).unicode() >= 32)
    ++end;
  return text_.mid(start, end - start);
}

QStringList TInfoKeys::UrlKeys() const {
  // Numbering continues from the count already found: with both "url" and "url0" the next key
  // tried is "url3", with only one of them "url2", and with neither "url1". The first empty or
  // absent numbered key ends the list.
  QStringList keys;
  for (const char *first : {"url", "url0"})
    if (!Value(QLatin1String(first)).isEmpty())
      keys << QLatin1String(first);
  for (;;) {
    const QString key = QStringLiteral("url%1").arg(keys.size() + 1);
    if (Value(key).isEmpty())
      return keys;
    keys << key;
  }
}

int TInfoKeys::Method() const {
  const QString value = Value(QStringLiteral("method"));
  // Only the first character counts: "10" gives 1, while "" or "3" gives 0.
  if (value.startsWith(u'1'))
    return 1;
  if (value.startsWith(u'2'))
    return 2;
  return 0;
}

QString InfoValue(const QString &text, const QString &key) {
  return TInfoKeys(text).Value(key);
}

QStringList InfoUrls(const QString &text) {
  const TInfoKeys keys(text);
  QStringList urls;
  for (const QString &key : keys.UrlKeys())
    urls << keys.Value(key);
  return urls;
}

int InfoMethod(const QString &text) {
  return TInfoKeys(text).Method();
}

int CompareVersions(const QString &a, const QString &b) {
  const QStringList pa = (a + u'.').split(u'.');
  const QStringList pb = (b + u'.').split(u'.');
  for (int i = 0; i < 4; ++i) {
    const QString x = i < pa.size() - 1 ? pa.at(i) : QStringLiteral("0");
    const QString y = i < pb.size() - 1 ? pb.at(i) : QStringLiteral("0");
    bool okX = false, okY = false;
    const qlonglong nx = x.toLongLong(&okX);
    const qlonglong ny = y.toLongLong(&okY);
    if (!okX || !okY) {
      const int c = a.compare(b);
      return c > 0 ? 1 : (c < 0 ? -1 : 0);
    }
    if (nx != ny)
      return nx > ny ? 1 : -1;
  }
  return 0;
}

QString FileNameOfUrl(const QString &url) {
  // The path is split while still encoded, so an encoded slash is not a separator; the decoded
  // name may then contain a "/", which IsPlainFileName refuses.
  const QString path = QUrl(url, QUrl::TolerantMode).path(QUrl::FullyEncoded);
  const QString last = path.mid(path.lastIndexOf(u'/') + 1);
  return QUrl::fromPercentEncoding(last.toUtf8());
}

bool IsPlainFileName(const QString &name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

bool VerifySignature(const QByteArray &data, const QByteArray &signatureBase64,
                     const QString &publicKeyBase64) {
  // Both base64 texts must decode strictly and give a 32-byte key and a 64-byte signature; Ed25519
  // is verified in one call over the whole data, with no digest set.
  const auto keyResult = QByteArray::fromBase64Encoding(publicKeyBase64.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
  const auto signatureResult = QByteArray::fromBase64Encoding(
      signatureBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  const QByteArray *key = &keyResult.decoded;
  const QByteArray *signature = &signatureResult.decoded;
  if (!keyResult || !signatureResult || key->size() != 32 || signature->size() != 64)
    return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                  reinterpret_cast<const unsigned char *>(key->constData()), 32),
      &EVP_PKEY_free);
  if (!pkey)
    return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
    return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature->constData()),
                          size_t(signature->size()),
                          reinterpret_cast<const unsigned char *>(data.constData()),
                          size_t(data.size())) == 1;
}

QByteArray Sha256Hex(const QByteArray &data) {
  return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray FileSha256Hex(const QString &fileName) {
  QFile file(fileName);
  // The result is empty on failure, which never equals a 64-digit hash, so an unreadable file
  // fails every comparison.
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file))
    return {};
  return hash.result().toHex();
}

TUpgradeInfo ParseVerifiedInfo(const QByteArray &data, const QByteArray &signatureBase64,
                               const QString &publicKeyBase64) {
  TUpgradeInfo info;
  // The signature covers the raw bytes; a refused signature returns an info with Valid false.
  if (!VerifySignature(data, signatureBase64, publicKeyBase64))
    return info;
  info.Text = QString::fromUtf8(data);
  const TInfoKeys keys(info.Text);
  QSet<QString> names;
  // With no address keys the loop is skipped and the info is still valid, with no files;
  // InstallStagedUpgrade refuses that case.
  for (const QString &key : keys.UrlKeys()) {
    TUpgradeFile file;
    file.Url = keys.Value(key);
    file.Name = FileNameOfUrl(file.Url);
    file.Sha256 = keys.Value(CompanionKeyOf(key, QLatin1String("sha256"))).trimmed().toLower().toLatin1();
    file.Size = SizeOf(keys.Value(CompanionKeyOf(key, QLatin1String("size"))).trimmed());
    // A name listed twice would be installed twice: the second install takes the first
    // one's new file for the old copy.
    if (!IsPlainFileName(file.Name) || !IsHex64(file.Sha256) || file.Size < 0 ||
        names.contains(file.Name))
      return {};
    names.insert(file.Name);
    info.Files << file;
  }
  info.Version = keys.Value(QStringLiteral("version"));
  info.Message = keys.Value(QStringLiteral("message"));
  info.Method = keys.Method();
  info.Valid = true;
  return info;
}

bool WriteNewFile(const QString &fileName, const QByteArray &data) {
  const QByteArray path = QFile::encodeName(fileName);
  // A missing file is fine, but any other unlink failure stops the write. The exclusive,
  // non-following open then fails rather than write through a file or link that appears in
  // between.
  if (::unlink(path.constData()) != 0 && errno != ENOENT)
    return false;
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  qsizetype done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      ::close(fd);
      ::unlink(path.constData());
      return false;
    }
    done += n;
  }
  // Success also requires close to succeed.
  return ::close(fd) == 0;
}

namespace {

QByteArray ReadSmallFile(const QString &fileName) {
  QFile file(fileName);
  // A file over 1 MiB or one that cannot be opened gives empty text, which then fails
  // verification.
  if (!file.open(QIODevice::ReadOnly) || file.size() > 1 << 20)
    return {};
  return file.readAll();
}

// Every "*.uTMP" of the folder: an information file that does not verify names none.
void RemoveStaged(const QString &folder) {
  // Hidden and system entries are matched as well.
  const QStringList staged = QDir(folder).entryList({QStringLiteral("*") + QLatin1String(kStagedSuffix)},
                                                    QDir::Files | QDir::System | QDir::Hidden);
  for (const QString &name : staged)
    QFile::remove(folder + name);
}

bool Fail(QString *error, const QString &text) {
  if (error)
    *error = text;
  return false;
}

bool RenameFile(const QString &from, const QString &to) {
  // std::rename replaces an existing target, which the restore steps rely on.
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Never over an existing file: an old copy that stepped aside is never replaced.
bool RenameNoReplace(const QString &from, const QString &to) {
  return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                     QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0;
}

} // namespace

// Every staged copy is checked, and refused if it is a link or not a regular file, before any
// rename, so a refusal leaves the listed files untouched. For a failure at the third file C, with
// A existing and B new: C's own old copy is put back at once, then B is removed and A.uOLD is
// renamed back over A.
bool InstallStagedUpgrade(const QString &folderIn, const QString &publicKeyBase64, QString *error) {
  const QString folder = QDir::cleanPath(folderIn) + u'/';
  const TUpgradeInfo info =
      ParseVerifiedInfo(ReadSmallFile(folder + QLatin1String(kStagedInfoName)),
                        ReadSmallFile(folder + QLatin1String(kStagedSignatureName)), publicKeyBase64);
  if (!info.Valid || info.Files.isEmpty()) {
    RemoveStaged(folder);
    return Fail(error, QStringLiteral("The staged upgrade information does not verify"));
  }
  for (const TUpgradeFile &file : info.Files) {
    const QString staged = folder + file.Name + QLatin1String(kStagedSuffix);
    const QFileInfo fi(staged);
    if (fi.isSymLink() || !fi.isFile() || FileSha256Hex(staged) != file.Sha256) {
      RemoveStaged(folder);
      return Fail(error, QStringLiteral("The staged file %1 does not match its hash").arg(file.Name));
    }
  }
  // Each old file steps aside first, so a failed rename can put every one of them back. It
  // steps aside only to a free name, so whatever the list holds no old copy is replaced
  // (the aside names left by an earlier run go first).
  const QString oldSuffix = QStringLiteral(".uOLD");
  for (const TUpgradeFile &file : info.Files)
    QFile::remove(folder + file.Name + oldSuffix);
  QList<int> replaced;
  QList<bool> hadOld;
  for (int i = 0; i < info.Files.size(); ++i) {
    const QString target = folder + info.Files[i].Name;
    // A dangling link also counts as existing, so it steps aside too rather than being
    // overwritten.
    const bool exists = QFileInfo::exists(target) || QFileInfo(target).isSymLink();
    // The new file takes the old one's mode (a program stays executable).
    if (exists)
      QFile::setPermissions(target + QLatin1String(kStagedSuffix), QFileInfo(target).permissions());
    bool ok = !exists || RenameNoReplace(target, target + oldSuffix);
    if (ok && !RenameFile(target + QLatin1String(kStagedSuffix), target)) {
      if (exists)
        RenameFile(target + oldSuffix, target);
      ok = false;
    }
    if (!ok) {
      // The old copy takes its name back over the new file; a file that was new goes.
      for (int j = int(replaced.size()) - 1; j >= 0; --j) {
        const QString back = folder + info.Files[replaced[j]].Name;
        if (!hadOld[j])
          QFile::remove(back);
        else
          RenameFile(back + oldSuffix, back);
      }
      RemoveStaged(folder);
      return Fail(error, QStringLiteral("%1 could not be replaced").arg(info.Files[i].Name));
    }
    replaced << i;
    hadOld << exists;
  }
  // The old copies are deleted only after every rename has succeeded.
  for (int j = 0; j < replaced.size(); ++j)
    if (hadOld[j])
      QFile::remove(folder + info.Files[replaced[j]].Name + oldSuffix);
  RemoveStaged(folder);
  return true;
}

QString ServerUrl(const QString &iniFile) {
  TUltraRegIniFile ini;
  ini.SetPath(iniFile);
  // The value is trimmed; a missing key gives an empty string.
  return ini.ReadString(QLatin1String(kSettingsSection), QStringLiteral("ServerUrl"), {}).trimmed();
}

QString ReleaseKey() {
#ifdef ZYD_UPGRADE_PUBLIC_KEY
  return QStringLiteral(ZYD_UPGRADE_PUBLIC_KEY);
#else
  return {};
#endif
}

} // namespace Upgrade
