#pragma once

// Real upgrade packages for the upgrade tests: an Ed25519 key made for the test, and a
// loopback HTTPS site (a test authority) whose information files list files with their
// hashes and carry the key's detached signature at their address + ".sig".

#include "support/HttpTestServer.h"
#include "support/TestEnvironment.h"
#include "support/TlsFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include <cstdio>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace ZydTest {

class UpgradeKey {
public:
  UpgradeKey() {
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY *key = nullptr;
    if (ctx && EVP_PKEY_keygen_init(ctx) == 1)
      EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    key_.reset(key);
  }
  // The key of a PEM file (a private key made by scripts/sign-upgrade --new-key).
  explicit UpgradeKey(const char *pemFile) {
    if (FILE *file = std::fopen(pemFile, "r")) {
      key_.reset(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
      std::fclose(file);
    }
  }
  bool Ok() const { return key_ != nullptr; }
  // Base64 of the raw public key, as the settings hold it.
  QString Public() const {
    unsigned char raw[32];
    size_t size = sizeof raw;
    EVP_PKEY_get_raw_public_key(key_.get(), raw, &size);
    return QString::fromLatin1(QByteArray(reinterpret_cast<char *>(raw), int(size)).toBase64());
  }
  // Base64 of the detached signature of Data.
  QByteArray Sign(const QByteArray &data) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char signature[64];
    size_t size = sizeof signature;
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
    EVP_DigestSign(ctx.get(), signature, &size, reinterpret_cast<const unsigned char *>(data.constData()),
                   size_t(data.size()));
    return QByteArray(reinterpret_cast<char *>(signature), int(size)).toBase64();
  }

private:
  struct Free {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
  };
  std::unique_ptr<EVP_PKEY, Free> key_;
};

struct UpgradeFileSpec {
  QString Name;
  QByteArray Bytes;
};

// The information text for Files served under Url(Folder): "#url<n>", "#sha256<n>" and
// "#size<n>" for each, the version, the method and a braced message.
inline QString UpgradeInfoText(const QString &version, const QList<UpgradeFileSpec> &files,
                               const std::function<QString(const QString &)> &url, int method = 0) {
  QString text = QStringLiteral("#version=%1\r\n#method=%2\r\n#message={New in %1:\r\nfaster}\r\n")
                     .arg(version)
                     .arg(method);
  for (int i = 0; i < files.size(); ++i)
    text += QStringLiteral("#url%1=%2\r\n#sha256%1=%3\r\n#size%1=%4\r\n")
                .arg(i + 1)
                .arg(url(files[i].Name))
                .arg(QString::fromLatin1(
                    QCryptographicHash::hash(files[i].Bytes, QCryptographicHash::Sha256).toHex()))
                .arg(files[i].Bytes.size());
  return text;
}

// A loopback HTTPS site serving a folder.
class UpgradeSite {
public:
  UpgradeSite() {
    HttpTestServer::Options options;
    options.Root = root_.Path();
    options.TlsCertificate = tls_.Certificate();
    options.TlsKey = tls_.Key();
    server_ = std::make_unique<HttpTestServer>(options);
  }
  bool Ok() const { return tls_.Ok() && server_->Listening(); }
  HttpTestServer &Server() { return *server_; }
  QString CaFile() const { return tls_.Certificate(); }
  QString KeyFile() const { return tls_.Key(); }
  QString ServerUrl() const { return server_->Url(QString()); }
  QString Root() const { return root_.Path(); }

  // Serves Files under Folder and an information file at InfoPath signed by Key (the
  // signature left out with a null key); Edit may change the text before it is signed.
  void Publish(const QString &infoPath, const QString &version, const QList<UpgradeFileSpec> &files,
               const UpgradeKey *key, const QString &folder,
               const std::function<void(QString &)> &edit = {}, int method = 0) {
    for (const UpgradeFileSpec &file : files)
      WriteAll(root_.Path() + folder + file.Name, file.Bytes);
    QString text = UpgradeInfoText(
        version, files, [&](const QString &name) { return server_->Url(folder + name); }, method);
    if (edit)
      edit(text);
    WriteAll(root_.Path() + infoPath, text.toUtf8());
    QFile::remove(root_.Path() + infoPath + ".sig");
    if (key)
      WriteAll(root_.Path() + infoPath + ".sig", key->Sign(text.toUtf8()));
  }

private:
  TlsFiles tls_;
  TempDir root_;
  std::unique_ptr<HttpTestServer> server_;
};

} // namespace ZydTest
