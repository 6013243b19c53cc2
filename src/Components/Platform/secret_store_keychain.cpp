/*
 * Keeps one secret under key_ in the system keychain through QtKeychain and falls back to a plain
 * file when the keychain job fails. place_ records where the last read or write found or left it.
 * Each job runs to completion in a nested event loop, and a keychain write or an empty secret also
 * removes the fallback file.
 */
#include "Components/Platform/SecretStore.h"

#include "Components/Platform/AtomicFile.h"
#include "Components/Platform/FileModes.h"

#include <QEventLoop>
#include <QFile>
#include <qt6keychain/keychain.h>

namespace Platform {

namespace {

const QString kService = QStringLiteral("ZydPlayer");

// Runs a job to its end; its error.
QKeychain::Error Run(QKeychain::Job &job) {
  // The job lives on the caller's stack, so it must not delete itself when finished.
  job.setAutoDelete(false);
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  // User input is held back, but timers and sockets still run during the wait, so callers can be
  // re-entered.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return job.error();
}

} // namespace

SecretStore::SecretStore(QString key, QString fallbackFile)
    : key_(std::move(key)), fallbackFile_(std::move(fallbackFile)) {}

QString SecretStore::read() const {
  QKeychain::ReadPasswordJob job(kService);
  job.setKey(key_);
  // Any keychain error, including a missing entry, falls through to the file.
  if (Run(job) == QKeychain::NoError) {
    place_ = Place::Service;
    return job.textData();
  }
  QFile file(fallbackFile_);
  if (file.open(QIODevice::ReadOnly)) {
    place_ = Place::File;
    return QString::fromUtf8(file.readAll());
  }
  place_ = Place::None;
  return {};
}

bool SecretStore::write(const QString &secret) const {
  if (secret.isEmpty()) {
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(key_);
    Run(job);
    place_ = Place::None;
    // Whether the keychain delete succeeded is ignored; the result depends only on the file.
    return !QFile::exists(fallbackFile_) || QFile::remove(fallbackFile_);
  }
  QKeychain::WritePasswordJob job(kService);
  job.setKey(key_);
  job.setTextData(secret);
  if (Run(job) == QKeychain::NoError) {
    place_ = Place::Service;
    return !QFile::exists(fallbackFile_) || QFile::remove(fallbackFile_);
  }
  // The permissions of an existing file are tightened before it is rewritten.
  MakeUserOnly(fallbackFile_);
  AtomicFile file(fallbackFile_, UserOnlyFileMode);
  const QByteArray bytes = secret.toUtf8();
  const bool ok = file.open() && file.write(bytes.constData(), bytes.size()) && file.commit();
  place_ = ok ? Place::File : Place::None;
  return ok;
}

} // namespace Platform
