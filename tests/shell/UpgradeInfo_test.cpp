// The upgrade information file and its checks: the key rules, the address chains, the
// method digits, the version compare, the file names, the signature, and the staged
// install that the restart helper runs.
#include "UpgradeTestSupport.h"

#include "shell/UpgradeInfo.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Upgrade;
using ZydTest::ReadAll;
using ZydTest::UpgradeKey;
using ZydTest::WriteAll;

// The first occurrence of a key wins whatever its case ("#VERSION=1.2" comes before
// "#version=9.9", so "version" gives "1.2"). A braced value keeps its line breaks. A plain value
// ends at whitespace or a control character (the tab after "2x", the \x01 after "ends"). A key not
// found gives an empty string.
TEST(UpgradeInfo, KeysAreFoundInAnyCaseFirstOccurrenceWithBracedAndPlainValues) {
  const QString text = "#VERSION=1.2\r\n#version=9.9\n#Message={Line one\r\nline two} tail\n"
                       "#method=2x\t#url1=https://a/b\n#plain=ends\x01here";
  const struct {
    const char *key;
    QString value;
  } cases[] = {{"version", "1.2"},
               {"message", "Line one\r\nline two"},
               {"method", "2x"},
               {"URL1", "https://a/b"},
               {"plain", "ends"},
               {"missing", ""}};
  for (const auto &c : cases)
    EXPECT_EQ(InfoValue(text, c.key), c.value) << c.key;
}

// These cases fix how the address keys chain. A bare "#url" comes before "#url1", and "#url0" can
// open the chain. A gap stops it ("#url1" then "#url3" gives only "a"). A missing or empty first
// address gives no chain at all. With both "#url" and "#url0" present, "#url2" is skipped and
// "#url3" follows.
TEST(UpgradeInfo, AddressChainsFollowTheCountOfAddressesFound) {
  const struct {
    QString text;
    QStringList urls;
  } cases[] = {
      {"#url1=a\n#url2=b\n#url3=c\n", {"a", "b", "c"}},
      {"#url=a\n#url1=x\n#url2=b\n#url3=c\n", {"a", "b", "c"}},
      {"#url0=a\n#url2=b\n", {"a", "b"}},
      {"#url=a\n#url0=b\n#url2=x\n#url3=c\n", {"a", "b", "c"}},
      {"#url1=a\n#url3=c\n", {"a"}},
      {"#url2=b\n", {}},
      {"#url1=\n#url2=b\n", {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(InfoUrls(c.text), c.urls) << c.text.toStdString();
}

TEST(UpgradeInfo, MethodDigitsAndVersionCompare) {
  // Only a leading 1 or 2 counts as a method, so "12" reads as 1, while "9", "0" and no key read
  // as 0.
  const std::pair<const char *, int> methods[] = {
      {"#method=1", 1}, {"#method=2", 2}, {"#method=0", 0}, {"#method=9", 0}, {"", 0}, {"#method=12", 1}};
  for (const auto &[text, method] : methods)
    EXPECT_EQ(InfoMethod(text), method) << text;
  const struct {
    const char *a, *b;
    int result;
  } versions[] = {{"1.6.0.1193", "1.6", 1}, {"1.6.0", "1.6.0.0", 0}, {"1.5", "1.6.0.1", -1},
                  {"1.6.0.12a", "1.6.0.12b", -1}, {"1.6.0.12a", "1.6.0.12", 1},
                  {"2", "", 1}, {"1.10", "1.9", 1}};
  for (const auto &v : versions)
    EXPECT_EQ(CompareVersions(v.a, v.b), v.result) << v.a << " / " << v.b;
}

// FileNameOfUrl percent-decodes the last path segment, so "..%2Fx" becomes "../x". IsPlainFileName
// then refuses any decoded name that is empty, "." or "..", or that holds a slash or backslash.
TEST(UpgradeInfo, OnlyPlainFileNamesAreLocalNames) {
  const std::pair<const char *, const char *> names[] = {
      {"https://h/u/ZydPlayer", "ZydPlayer"}, {"https://h/u/..%2Fx", "../x"},
      {"https://h/u/a%5Cb", "a\\b"},         {"https://h/u/", ""},
      {"https://h/u/..", ".."},              {"https://h/u/Engine%20One.ini", "Engine One.ini"}};
  for (const auto &[url, name] : names)
    EXPECT_EQ(FileNameOfUrl(url), QString::fromUtf8(name)) << url;
  EXPECT_TRUE(IsPlainFileName("ZydPlayer"));
  EXPECT_TRUE(IsPlainFileName("Engine One.ini"));
  for (const char *bad : {"", ".", "..", "../x", "a\\b", "a/b"})
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

TEST(UpgradeInfo, ParsedOnlyWithAGoodSignatureHashesAndPlainNames) {
  UpgradeKey key, other;
  const QList<ZydTest::UpgradeFileSpec> files = {{"Engines.ini", "[Engines]\n"}, {"a.ini", "x"}};
  const auto url = [](const QString &name) { return "https://h/e/" + name; };
  const QByteArray good = ZydTest::UpgradeInfoText("2.0", files, url).toUtf8();
  // The signature is made over the very bytes that are parsed, with the matching public key. This
  // is the one case expected to pass.
  const TUpgradeInfo info = ParseVerifiedInfo(good, key.Sign(good), key.Public());
  ASSERT_TRUE(info.Valid);
  EXPECT_EQ(info.Version, "2.0");
  EXPECT_EQ(info.Message, "New in 2.0:\r\nfaster");
  ASSERT_EQ(info.Files.size(), 2);
  EXPECT_EQ(info.Files[1].Name, "a.ini");
  EXPECT_EQ(info.Files[1].Sha256, Sha256Hex("x"));

  QByteArray changed = good;
  // One byte of the text changes after signing, so the signature made over the good text no longer
  // matches.
  changed[3] = 'V';
  QByteArray noHash = good;
  // This text is signed afresh, so the only thing wrong with it is the second file's missing hash
  // key.
  noHash.replace("#sha2562=", "#sha999=");
  QByteArray dotDot = good;
  // This text is also signed afresh, so only the decoded name "../x" causes the refusal.
  dotDot.replace("https://h/e/a.ini", "https://h/e/..%2Fx");
  const struct {
    const char *what;
    QByteArray data, signature;
    QString key;
  } refused[] = {{"changed text", changed, key.Sign(good), key.Public()},
                 {"other key", good, other.Sign(good), key.Public()},
                 {"no signature", good, {}, key.Public()},
                 {"no key", good, key.Sign(good), {}},
                 {"missing hash", noHash, key.Sign(noHash), key.Public()},
                 {"name ../x", dotDot, key.Sign(dotDot), key.Public()}};
  for (const auto &r : refused)
    EXPECT_FALSE(ParseVerifiedInfo(r.data, r.signature, r.key).Valid) << r.what;
}

namespace {

// A program folder with a staged upgrade of two files, one of them new.
struct StagedFolder {
  // The folder gets two old files, three new files staged under the name plus ".uTMP", and the
  // info text with its signature under the staged names.
  explicit StagedFolder(const UpgradeKey &key) {
    WriteAll(File("ZydPlayer"), "old program");
    WriteAll(File("Skin.ini"), "old skin");
    const QList<ZydTest::UpgradeFileSpec> files = {
        {"ZydPlayer", "new program"}, {"Skin.ini", "new skin"}, {"Extra.dat", "extra"}};
    for (const auto &f : files)
      WriteAll(File(f.Name + ".uTMP"), f.Bytes);
    const QByteArray info =
        ZydTest::UpgradeInfoText("2.0", files, [](const QString &n) { return "https://h/p/" + n; })
            .toUtf8();
    WriteAll(File(kStagedInfoName), info);
    WriteAll(File(kStagedSignatureName), key.Sign(info));
  }
  QString File(const QString &name) const { return dir.File(name); }
  QStringList Names() const { return QDir(dir.Path()).entryList(QDir::Files, QDir::Name); }
  ZydTest::TempDir dir;
};

} // namespace

TEST(UpgradeInfo, StagedUpgradeInstallsOnlyWhenEverythingVerifies) {
  UpgradeKey key, other;
  {
    StagedFolder folder(key);
    QString error;
    ASSERT_TRUE(InstallStagedUpgrade(folder.dir.Path(), key.Public(), &error)) << error.toStdString();
    EXPECT_EQ(ReadAll(folder.File("ZydPlayer")), "new program");
    EXPECT_EQ(ReadAll(folder.File("Skin.ini")), "new skin");
    EXPECT_EQ(ReadAll(folder.File("Extra.dat")), "extra");
    // After a good install only the three program files remain, so the staged copies, the info and
    // its signature are all gone.
    EXPECT_EQ(folder.Names(), QStringList({"Extra.dat", "Skin.ini", "ZydPlayer"}));
  }
  const std::pair<const char *, std::function<void(StagedFolder &)>> refusals[] = {
      {"a staged file changed", [](StagedFolder &f) { WriteAll(f.File("Skin.ini.uTMP"), "new skiN"); }},
      {"a staged file missing", [](StagedFolder &f) { QFile::remove(f.File("Extra.dat.uTMP")); }},
      {"signature missing", [](StagedFolder &f) { QFile::remove(f.File(kStagedSignatureName)); }},
      {"other key", [&](StagedFolder &f) {
         WriteAll(f.File(kStagedSignatureName), other.Sign(ReadAll(f.File(kStagedInfoName))));
       }}};
  // Each case starts from a fresh folder and spoils it in one way. The install must fail with an
  // error text and keep the old files. Only the two old files may be left in the folder, so every
  // staged file is removed on refusal too.
  for (const auto &[what, spoil] : refusals) {
    StagedFolder folder(key);
    spoil(folder);
    QString error;
    EXPECT_FALSE(InstallStagedUpgrade(folder.dir.Path(), key.Public(), &error)) << what;
    EXPECT_FALSE(error.isEmpty()) << what;
    EXPECT_EQ(ReadAll(folder.File("ZydPlayer")), "old program") << what;
    EXPECT_EQ(ReadAll(folder.File("Skin.ini")), "old skin") << what;
    EXPECT_EQ(folder.Names(), QStringList({"Skin.ini", "ZydPlayer"})) << what;
  }
}

TEST(UpgradeInfo, AFailedRenamePutsEveryOldFileBack) {
  UpgradeKey key;
  StagedFolder folder(key);
  // The old "Skin.ini" cannot step aside (a folder holding a file has its aside name), after
  // "ZydPlayer" was replaced.
  WriteAll(folder.File("Skin.ini.uOLD/keep"), "k");
  QString error;
  EXPECT_FALSE(InstallStagedUpgrade(folder.dir.Path(), key.Public(), &error));
  // "ZydPlayer" was already replaced before the failure, so this checks that its old bytes were
  // put back.
  EXPECT_EQ(ReadAll(folder.File("ZydPlayer")), "old program");
  EXPECT_EQ(ReadAll(folder.File("Skin.ini")), "old skin");
  EXPECT_EQ(folder.Names(), QStringList({"Skin.ini", "ZydPlayer"}));
}

TEST(UpgradeInfo, TheSigningScriptMakesSignaturesTheProgramAccepts) {
  ZydTest::TempDir dir;
  const QString script = ZYD_SOURCE_DIR "/scripts/sign-upgrade";
  QProcess keygen;
  // With "--new-key" the script writes a private key file and prints the public key after a colon.
  keygen.start(script, {"--new-key", dir.File("release.pem")});
  ASSERT_TRUE(keygen.waitForFinished(20000));
  ASSERT_EQ(keygen.exitCode(), 0) << keygen.readAllStandardError().toStdString();
  // The text after the first colon, trimmed, is taken as the public key.
  const QString publicKey =
      QString::fromLatin1(keygen.readAllStandardOutput()).section(':', 1).trimmed();
  // The number in "#sha2561" pairs this hash with "#url1".
  const QByteArray info = "#version=2.0\r\n#url1=https://h/e/a.ini\r\n#sha2561=" + Sha256Hex("x") + "\r\n";
  ASSERT_TRUE(WriteAll(dir.File("up.inf"), info));
  QProcess sign;
  sign.start(script, {dir.File("release.pem"), dir.File("up.inf")});
  ASSERT_TRUE(sign.waitForFinished(20000));
  ASSERT_EQ(sign.exitCode(), 0) << sign.readAllStandardError().toStdString();
  EXPECT_TRUE(ParseVerifiedInfo(info, ReadAll(dir.File("up.inf.sig")), publicKey).Valid);
  // One trailing space changes the signed bytes, so the same signature must be refused.
  EXPECT_FALSE(ParseVerifiedInfo(info + " ", ReadAll(dir.File("up.inf.sig")), publicKey).Valid);
}
