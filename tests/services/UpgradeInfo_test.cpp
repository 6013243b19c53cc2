// The upgrade information file and its checks: the key rules, the address chains, the
// method digits, the version compare, the file names, the signature, and the staged
// install that the restart helper runs.
#include "UpgradeTestSupport.h"

#include "services/upgrade/UpgradeInfo.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Upgrade;
using ZydTest::ReadAll;
using ZydTest::UpgradeKey;
using ZydTest::WriteAll;

// The text mixes CRLF, LF, a tab and a control byte. Lookup ignores case ("URL1" finds "#url1")
// and the first match wins ("1.2", not "9.9"). A braced value keeps its inner line break and drops
// " tail". A plain value ends at a line break, tab or control byte, and a missing key gives "".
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

// The number looked up next is one more than the count found so far, with "#url" and "#url0"
// counted first. For "#url=a #url0=b #url2=x #url3=c", two are found, so url3 follows and url2 is
// never read. The chain stops at the first number missing, and an empty url1 yields nothing.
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

// Only the first character counts as the method, so "12" is 1, and an out-of-range digit or no key
// gives 0. Versions compare part by part as numbers ("1.10" > "1.9"), with missing parts as zero.
// A trailing letter ranks after the bare number ("12a" > "12").
TEST(UpgradeInfo, MethodDigitsAndVersionCompare) {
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

// The last path part is percent-decoded, so "..%2Fx" turns into "../x". IsPlainFileName then
// refuses empty names, ".", ".." and any name holding "/" or "\".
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
  // A valid parse needs three things: the bytes, a signature made over those exact bytes, and the
  // matching public key.
  const TUpgradeInfo info = ParseVerifiedInfo(good, key.Sign(good), key.Public());
  ASSERT_TRUE(info.Valid);
  EXPECT_EQ(info.Version, "2.0");
  EXPECT_EQ(info.Message, "New in 2.0:\r\nfaster");
  ASSERT_EQ(info.Files.size(), 2);
  EXPECT_EQ(info.Files[1].Name, "a.ini");
  EXPECT_EQ(info.Files[1].Sha256, Sha256Hex("x"));

  QByteArray changed = good;
  // One byte changes after signing, while the signature is still the one made over the unchanged
  // text.
  changed[3] = 'V';
  QByteArray noHash = good;
  // The second file loses its hash key. It and the later spoiled texts are signed as they are, so
  // only their content can cause a refusal.
  noHash.replace("#sha2562=", "#sha999=");
  QByteArray dotDot = good;
  dotDot.replace("https://h/e/a.ini", "https://h/e/..%2Fx");
  QByteArray twice = good;
  // The second link now ends in "Engines.ini", giving two files the same local name.
  twice.replace("https://h/e/a.ini", "https://h/other/Engines.ini");
  QByteArray noSize = good;
  noSize.replace("#size2=", "#sizes=");
  QByteArray badSize = good;
  // The second size becomes -1.
  badSize.replace("#size2=1", "#size2=-1");
  const struct {
    const char *what;
    QByteArray data, signature;
    QString key;
  } refused[] = {{"changed text", changed, key.Sign(good), key.Public()},
                 {"other key", good, other.Sign(good), key.Public()},
                 {"no signature", good, {}, key.Public()},
                 {"no key", good, key.Sign(good), {}},
                 {"missing hash", noHash, key.Sign(noHash), key.Public()},
                 {"name ../x", dotDot, key.Sign(dotDot), key.Public()},
                 {"a name listed twice", twice, key.Sign(twice), key.Public()},
                 {"missing size", noSize, key.Sign(noSize), key.Public()},
                 {"a size that is no number", badSize, key.Sign(badSize), key.Public()}};
  for (const auto &r : refused)
    EXPECT_FALSE(ParseVerifiedInfo(r.data, r.signature, r.key).Valid) << r.what;
}

// The text is read once into its keys: a list of thousands of addresses comes back whole,
// in order, with every hash and size; "#" inside a value starts no key of its own unless
// "key=" follows it.
TEST(UpgradeInfo, ALongListIsReadWhole) {
  UpgradeKey key;
  QList<ZydTest::UpgradeFileSpec> files;
  // 5000 files, each holding its index as decimal text, so every hash and size differs.
  for (int i = 0; i < 5000; ++i)
    files.append({QStringLiteral("f%1.ini").arg(i), QByteArray::number(i)});
  const QByteArray text =
      ZydTest::UpgradeInfoText("2.0", files, [](const QString &n) { return "https://h/e/" + n + "#x"; })
          .toUtf8();
  const TUpgradeInfo info = ParseVerifiedInfo(text, key.Sign(text), key.Public());
  ASSERT_TRUE(info.Valid);
  ASSERT_EQ(info.Files.size(), files.size());
  for (int i : {0, 1, 4999}) {
    EXPECT_EQ(info.Files[i].Url, "https://h/e/" + files[i].Name + "#x");
    EXPECT_EQ(info.Files[i].Sha256, Sha256Hex(files[i].Bytes));
    EXPECT_EQ(info.Files[i].Size, files[i].Bytes.size());
  }
  // "#a" has no "=", so "#b=1" is a key. In "##c=2 #d=3", c runs to the line end as "2 #d=3", yet
  // "#d=" also starts key d.
  EXPECT_EQ(InfoValue("#a#b=1\n##c=2 #d=3", "b"), "1");
  EXPECT_EQ(InfoValue("#a#b=1\n##c=2 #d=3", "c"), "2 #d=3");
  EXPECT_EQ(InfoValue("#a#b=1\n##c=2 #d=3", "d"), "3");
}

namespace {

// A program folder with a staged upgrade of two files, one of them new.
struct StagedFolder {
  // Writes the old program and skin, stages each new file as "<name>.uTMP", and writes the info
  // text and its signature made with the given key.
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
  // Sorted file names, used to check that no staged, aside or info file is left behind.
  QStringList Names() const { return QDir(dir.Path()).entryList(QDir::Files, QDir::Name); }
  ZydTest::TempDir dir;
};

} // namespace

// A good install leaves exactly the three new files. Any refusal leaves the two old files
// unchanged and also removes everything staged.
TEST(UpgradeInfo, StagedUpgradeInstallsOnlyWhenEverythingVerifies) {
  UpgradeKey key, other;
  {
    StagedFolder folder(key);
    QString error;
    ASSERT_TRUE(InstallStagedUpgrade(folder.dir.Path(), key.Public(), &error)) << error.toStdString();
    EXPECT_EQ(ReadAll(folder.File("ZydPlayer")), "new program");
    EXPECT_EQ(ReadAll(folder.File("Skin.ini")), "new skin");
    EXPECT_EQ(ReadAll(folder.File("Extra.dat")), "extra");
    EXPECT_EQ(folder.Names(), QStringList({"Extra.dat", "Skin.ini", "ZydPlayer"}));
  }
  const std::pair<const char *, std::function<void(StagedFolder &)>> refusals[] = {
      {"a staged file changed", [](StagedFolder &f) { WriteAll(f.File("Skin.ini.uTMP"), "new skiN"); }},
      {"a staged file missing", [](StagedFolder &f) { QFile::remove(f.File("Extra.dat.uTMP")); }},
      {"signature missing", [](StagedFolder &f) { QFile::remove(f.File(kStagedSignatureName)); }},
      {"other key", [&](StagedFolder &f) {
         // Re-signs the unchanged info with the other key.
         WriteAll(f.File(kStagedSignatureName), other.Sign(ReadAll(f.File(kStagedInfoName))));
       }}};
  for (const auto &[what, spoil] : refusals) {
    StagedFolder folder(key);
    spoil(folder);
    QString error;
    EXPECT_FALSE(InstallStagedUpgrade(folder.dir.Path(), key.Public(), &error)) << what;
    // Each refusal must also fill in an error text.
    EXPECT_FALSE(error.isEmpty()) << what;
    EXPECT_EQ(ReadAll(folder.File("ZydPlayer")), "old program") << what;
    EXPECT_EQ(ReadAll(folder.File("Skin.ini")), "old skin") << what;
    EXPECT_EQ(folder.Names(), QStringList({"Skin.ini", "ZydPlayer"})) << what;
  }
}

// A signed list that names the program twice (two addresses, one local name): nothing is
// installed and the old program stays.
TEST(UpgradeInfo, AListNamingAFileTwiceInstallsNothing) {
  UpgradeKey key;
  StagedFolder folder(key);
  QByteArray info = ReadAll(folder.File(kStagedInfoName));
  // The second link now ends in "ZydPlayer". Its hash is switched to the new program's hash and
  // the text is re-signed, so only the repeated name can cause the refusal.
  info.replace("https://h/p/Skin.ini", "https://h/q/ZydPlayer");
  info.replace("#sha2562=" + Sha256Hex("new skin"), "#sha2562=" + Sha256Hex("new program"));
  WriteAll(folder.File(kStagedInfoName), info);
  WriteAll(folder.File(kStagedSignatureName), key.Sign(info));
  QString error;
  EXPECT_FALSE(InstallStagedUpgrade(folder.dir.Path(), key.Public(), &error));
  EXPECT_EQ(ReadAll(folder.File("ZydPlayer")), "old program");
  EXPECT_EQ(ReadAll(folder.File("Skin.ini")), "old skin");
  EXPECT_EQ(folder.Names(), QStringList({"Skin.ini", "ZydPlayer"}));
}

TEST(UpgradeInfo, AFailedRenamePutsEveryOldFileBack) {
  UpgradeKey key;
  StagedFolder folder(key);
  // The old "Skin.ini" cannot step aside (a folder holding a file has its aside name), after
  // "ZydPlayer" was replaced.
  WriteAll(folder.File("Skin.ini.uOLD/keep"), "k");
  QString error;
  EXPECT_FALSE(InstallStagedUpgrade(folder.dir.Path(), key.Public(), &error));
  EXPECT_EQ(ReadAll(folder.File("ZydPlayer")), "old program");
  EXPECT_EQ(ReadAll(folder.File("Skin.ini")), "old skin");
  // The program file, which was already replaced, is put back, and nothing else remains.
  EXPECT_EQ(folder.Names(), QStringList({"Skin.ini", "ZydPlayer"}));
}

TEST(UpgradeInfo, TheSigningScriptMakesSignaturesTheProgramAccepts) {
  ZydTest::TempDir dir;
  const QString script = ZYD_SOURCE_DIR "/scripts/sign-upgrade";
  QProcess keygen;
  // "--new-key" writes the private key file and prints the public key after a colon on standard
  // output.
  keygen.start(script, {"--new-key", dir.File("release.pem")});
  ASSERT_TRUE(keygen.waitForFinished(20000));
  ASSERT_EQ(keygen.exitCode(), 0) << keygen.readAllStandardError().toStdString();
  // Takes the text after the first ":" with spaces trimmed.
  const QString publicKey =
      QString::fromLatin1(keygen.readAllStandardOutput()).section(':', 1).trimmed();
  const QByteArray info =
      "#version=2.0\r\n#url1=https://h/e/a.ini\r\n#sha2561=" + Sha256Hex("x") + "\r\n#size1=1\r\n";
  ASSERT_TRUE(WriteAll(dir.File("up.inf"), info));
  QProcess sign;
  // Signing writes the signature next to the info file as "up.inf.sig".
  sign.start(script, {dir.File("release.pem"), dir.File("up.inf")});
  ASSERT_TRUE(sign.waitForFinished(20000));
  ASSERT_EQ(sign.exitCode(), 0) << sign.readAllStandardError().toStdString();
  EXPECT_TRUE(ParseVerifiedInfo(info, ReadAll(dir.File("up.inf.sig")), publicKey).Valid);
  // One extra trailing byte makes the same signature fail.
  EXPECT_FALSE(ParseVerifiedInfo(info + " ", ReadAll(dir.File("up.inf.sig")), publicKey).Valid);
}
