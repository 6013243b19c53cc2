#pragma once

// TauAutoUpgrader: checks an upgrade information file on a server, decides by version
// whether a newer release exists, downloads the listed files into a staging folder as
// "<name>.uTMP" and either hands the program to the restart helper or leaves the files to
// its owner.
//
// Everything it fetches comes over https only (also every redirect) with certificates
// checked. The information file is used only when its detached signature (address +
// ".sig", base64 Ed25519) verifies under PublicKey and every listed file has its hash and
// a plain name; each downloaded file is checked against its hash as it completes, and one
// mismatch deletes everything staged and stops the upgrade. A verified information file
// and its signature are staged beside the files, so the helper can check them again.
// Nothing fetched grows without bound: the information file and its signature stop at
// 1 MiB, each listed file at the size its entry gives (an announced length above it is
// refused at the header), and the first failed write stops the transfer. The information
// file and its signature follow redirects only on the host of InfoFileURL.
//
// Transfer reports are turned into posted calls, so every event runs on the UI thread
// outside the transfer layer and may show a modal window.

#include "services/upgrade/UpgradeInfo.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace Platform {
class Transfer;
struct TransferResult;
} // namespace Platform

enum TacUpgradeMethod { umSelfUpgrade = 0, umUseExternalSetup = 1, umRedirectToURL = 2 };

class TauAutoUpgrader : public QObject {
public:
  explicit TauAutoUpgrader(QObject *owner = nullptr);
  ~TauAutoUpgrader() override;

  QString InfoFileURL;
  QString VersionNumber;
  // Handed to the restart helper after "+"; an empty text is stored as one blank.
  QString RestartParams() const { return restartParams_; }
  void SetRestartParams(const QString &value) { restartParams_ = value.isEmpty() ? QStringLiteral(" ") : value; }
  // After the last file: true hands over to RestartProgram, false deletes the staged files.
  bool RestartNeeded = true;
  QString PublicKey;     // base64 of the raw Ed25519 release key
  QString CaFile;        // certificate authorities instead of the system's (tests)
  QString StagingFolder; // "/"-terminated; set by the owner before the files are fetched
  QString ProgramFile;   // the running program, handed to the helper
  QString RestartProgram;

  // False (and nothing happens) while a transfer runs.
  bool CheckForUpdate();
  bool IsBusy() const;
  // Stops the running transfer, deletes what was staged and raises OnAborted.
  void Abort();

  // The last verified information file.
  const Upgrade::TUpgradeInfo &Info() const { return info_; }

  std::function<void(const QString &UpgradeMsg, int UpgradeMethod, const QStringList &Files,
                     bool &CanUpgrade)>
      OnBeginUpgrade;
  std::function<void()> OnEndUpgrade;
  std::function<void(const QString &FileURL, qint64 FileSize, qint64 BytesRead)> OnProgress;
  std::function<void(const QString &URL, const QString &Hostname)> OnHostUnreachable;
  std::function<void()> OnNoUpdateAvailable;
  std::function<void()> OnNoInfoFile;
  std::function<void()> OnLaterUpgrade;
  std::function<void()> OnConnLost;
  std::function<void()> OnAborted;
  // After the hand-over; the owner closes the program.
  std::function<void()> OnDoOwnCloseAppMethod;

private:
  enum class Mode { Idle, Info, Signature, Files };

  void Fetch(const QString &url);
  void Block(const char *data, qint64 size);
  void Done(const Platform::TransferResult &result, int status, const QString &location);
  // The most bytes the running request may bring.
  qint64 Limit() const;
  // Ends the running request at once, from inside its reports; the failure follows posted.
  void Refuse();
  // The request failed: a file is lost, an information file missing.
  void Failed();
  // A redirect of the information file or its signature, followed when it stays on the
  // configured host; false when it does not.
  bool FollowOnHost(const QString &location);
  void InfoArrived();
  void StartFiles();
  void FetchFile();
  void FileArrived();
  void Finish();
  void HandOver();
  // Any failure while fetching: the transfer ends, the staged files go, the owner hears Event.
  void Stop(const std::function<void()> &event);
  void CloseFile();
  void DeleteStaged();

  std::unique_ptr<Platform::Transfer> transfer_;
  QString restartParams_ = QStringLiteral("/afterupgrade");
  Mode mode_ = Mode::Idle;
  QByteArray infoData_;
  QByteArray signature_;
  QByteArray received_;
  Upgrade::TUpgradeInfo info_;
  int fileIndex_ = 0;
  int fd_ = -1;
  qint64 fileSize_ = -1;
  qint64 bytesRead_ = 0;
  bool writeFailed_ = false;
  bool aborted_ = false;
  bool staged_ = false;
  quint64 generation_ = 0; // a posted report of an earlier request is dropped
  QString fetching_;        // the running request's address
  int redirects_ = 0;       // followed for the information file or its signature
};
