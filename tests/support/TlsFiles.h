#pragma once

// A self-signed certificate for 127.0.0.1, made with openssl for one test: the key and
// certificate of an HTTPS HttpTestServer, and the authority a request trusts (CaFile).

#include "support/TestEnvironment.h"

#include <QProcess>
#include <QString>

namespace ZydTest {

class TlsFiles {
public:
  TlsFiles() {
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1", "-keyout", Key(), "-out", Certificate()});
    ok_ = openssl.waitForFinished(20000) && openssl.exitCode() == 0;
  }
  bool Ok() const { return ok_; }
  QString Certificate() const { return dir_.File("cert.pem"); }
  QString Key() const { return dir_.File("key.pem"); }

private:
  TempDir dir_;
  bool ok_ = false;
};

} // namespace ZydTest
