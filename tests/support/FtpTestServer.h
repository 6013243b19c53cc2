#pragma once

// A loopback FTP server for tests: Debian's pyftpdlib behind tests/support/ftp_server.py,
// serving a folder on a free port with an anonymous login (read-only) and a named one
// (read-only unless the server is made writable: then it may store files and make folders).
//
//   ZydTest::FtpTestServer ftp(folder.Path());
//   transfer.Start({.Url = ftp.Url("/song.mp3", true)});  // as the named user
//   ftp.Log()  // the commands the server received, one per line ("<- RETR song.mp3")

#include <QProcess>
#include <QString>

namespace ZydTest {

class FtpTestServer {
public:
  static constexpr char kUser[] = "zyd";
  static constexpr char kPassword[] = "zyd-secret";

  // RateLimit: bytes per second per data connection, 0 for none.
  explicit FtpTestServer(const QString &root, qint64 rateLimit = 0, bool writable = false);
  ~FtpTestServer();
  FtpTestServer(const FtpTestServer &) = delete;
  FtpTestServer &operator=(const FtpTestServer &) = delete;

  bool Running() const { return port_ != 0; }
  quint16 Port() const { return port_; }
  // "ftp://127.0.0.1:port" + path, with the named login when NamedLogin is set.
  QString Url(const QString &path, bool namedLogin = false) const;
  QString Log() const;

private:
  QProcess process_;
  QString logFile_;
  quint16 port_ = 0;
};

} // namespace ZydTest
