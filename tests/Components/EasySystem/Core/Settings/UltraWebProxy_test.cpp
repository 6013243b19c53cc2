// The proxy settings in the options file and in the stream record other files carry.
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Settings/UltraWebProxy.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using ZydTest::ReadAll;
using ZydTest::TempDir;
using ZydTest::WriteAll;

namespace {

// Gives all five fields a value other than its default, so a test can tell which fields a load
// overwrites and which it leaves alone. The password holds '=', ';' and double quotes, and the
// save test reads it back byte for byte.
void Fill(TUltraWebProxy &proxy) {
  proxy.ProxyUsed = true;
  proxy.ProxyAddress = "proxy.example.net";
  proxy.ProxyPort = 3128;
  proxy.ProxyUserName = "zyd";
  proxy.ProxyPassword = "s3cret=;\"x\"";
}

TEST(UltraWebProxyTest, MissingKeysGiveTheDefaults) {
  TempDir dir;
  ASSERT_TRUE(WriteAll(dir.File("a.ini"), "[SearchSetting]\nProxyAddress=host\n"));
  TUltraRegIniFile ini;
  ini.SetPath(dir.File("a.ini"));
  TUltraWebProxy proxy;
  // Fill runs before the load, so the defaults seen afterwards show that missing keys are reset,
  // not left as they were. Only ProxyAddress is in the file: the flag becomes false, the port 80
  // and the two strings empty.
  Fill(proxy);
  proxy.LoadFromIni(&ini, "SearchSetting");
  EXPECT_FALSE(proxy.ProxyUsed);
  EXPECT_EQ(proxy.ProxyAddress, "host");
  EXPECT_EQ(proxy.ProxyPort, 80);
  EXPECT_EQ(proxy.ProxyUserName, "");
  EXPECT_EQ(proxy.ProxyPassword, "");
  proxy.LoadFromIni(nullptr, "SearchSetting"); // no store: nothing happens
  // The address from the earlier load is still "host", so a null store does not reset any field
  // either.
  EXPECT_EQ(proxy.ProxyAddress, "host");
}

// The tests run without a secret service: the password goes to its user-only file beside
// the options file, never into the options file.
TEST(UltraWebProxyTest, OptionsFileKeepsFourKeysInOrderAndThePasswordApart) {
  TempDir dir;
  TUltraRegIniFile ini;
  ini.SetPath(dir.File("ZydPlayer.ini"));
  TUltraWebProxy proxy;
  Fill(proxy);
  proxy.SaveToIni(&ini, "SearchSetting");
  // The expected bytes end after ProxyUserName. The flag is stored as 1, and no ProxyPassword key
  // appears at all.
  EXPECT_EQ(ReadAll(dir.File("ZydPlayer.ini")),
            QByteArray("[SearchSetting]\nProxyUsed=1\nProxyAddress=proxy.example.net\n"
                       "ProxyPort=3128\nProxyUserName=zyd\n"));
  const QString secret = dir.File("ProxyPassword.secret");
  EXPECT_EQ(ReadAll(secret), "s3cret=;\"x\"");
  // The mask keeps only the group and other read and write bits, so zero means only the owner may
  // read or write the secret file.
  EXPECT_EQ(QFileInfo(secret).permissions() & (QFile::ReadGroup | QFile::WriteGroup |
                                                QFile::ReadOther | QFile::WriteOther),
            0);
  TUltraWebProxy back;
  // The lower-case section name still finds "[SearchSetting]", so section lookup here ignores
  // case.
  back.LoadFromIni(&ini, "searchsetting");
  EXPECT_EQ(back.ProxyPassword, "s3cret=;\"x\"");
  EXPECT_EQ(back.ProxyPort, 3128);
  // An emptied password goes from the store too.
  back.ProxyPassword.clear();
  back.SaveToIni(&ini, "SearchSetting");
  // Saving with an empty password deletes the secret file instead of leaving an empty one.
  EXPECT_FALSE(QFileInfo::exists(secret));
}

// An older options file's password moves to the secret store, and its key is emptied.
TEST(UltraWebProxyTest, APasswordInAnOlderOptionsFileMovesToTheSecretStore) {
  TempDir dir;
  ASSERT_TRUE(WriteAll(dir.File("ZydPlayer.ini"),
                       "[SearchSetting]\nProxyUsed=1\nProxyAddress=host\nProxyUserName=zyd\n"
                       "ProxyPassword=old-s3cret\n"));
  TUltraRegIniFile ini;
  ini.SetPath(dir.File("ZydPlayer.ini"));
  TUltraWebProxy proxy;
  proxy.LoadFromIni(&ini, "SearchSetting");
  EXPECT_EQ(proxy.ProxyPassword, "old-s3cret");
  // Checks the raw bytes, so the check passes whether the key was removed or only emptied, as long
  // as the old password is gone from the options file.
  EXPECT_FALSE(ReadAll(dir.File("ZydPlayer.ini")).contains("old-s3cret"));
  EXPECT_EQ(ReadAll(dir.File("ProxyPassword.secret")), "old-s3cret");
}

TEST(UltraWebProxyTest, AssignCopiesAllFiveFieldsWithThePassword) {
  TUltraWebProxy section, global;
  Fill(section);
  // Assign copies the password too, unlike the stream record below.
  global.Assign(section);
  EXPECT_TRUE(global.ProxyUsed);
  EXPECT_EQ(global.ProxyAddress, "proxy.example.net");
  EXPECT_EQ(global.ProxyPort, 3128);
  EXPECT_EQ(global.ProxyUserName, "zyd");
  EXPECT_EQ(global.ProxyPassword, "s3cret=;\"x\"");
}

TEST(UltraWebProxyTest, StreamRecordNeverHoldsThePassword) {
  TempDir dir;
  const QString file = dir.File("Download.dat");
  TUltraWebProxy global;
  Fill(global);
  // LoadFromFile takes the password from the proxy registered here, because SaveToFile leaves it
  // out of the record.
  SetGlobalWebProxy(&global);
  TUltraWebProxy record;
  Fill(record);
  ASSERT_TRUE(record.SaveToFile(file));
  const QByteArray bytes = ReadAll(file);
  EXPECT_TRUE(bytes.contains("proxy.example.net"));
  // Searching for only the start of the password also catches a copy whose remaining characters
  // were quoted or escaped.
  EXPECT_FALSE(bytes.contains("s3cret"));

  TUltraWebProxy read;
  ASSERT_TRUE(read.LoadFromFile(file));
  EXPECT_TRUE(read.ProxyUsed);
  EXPECT_EQ(read.ProxyAddress, "proxy.example.net");
  EXPECT_EQ(read.ProxyPort, 3128);
  EXPECT_EQ(read.ProxyUserName, "zyd");
  EXPECT_EQ(read.ProxyPassword, "s3cret=;\"x\""); // taken from the global proxy

  // With no global proxy registered, a loaded record gets an empty password rather than keeping
  // one from anywhere else.
  SetGlobalWebProxy(nullptr);
  TUltraWebProxy noGlobal;
  ASSERT_TRUE(noGlobal.LoadFromFile(file));
  EXPECT_EQ(noGlobal.ProxyPassword, "");
}

TEST(UltraWebProxyTest, RecordOfAnotherVersionKeepsTheFieldsAndReadsTheInheritedBlock) {
  TempDir dir;
  const QString file = dir.File("proxy.dat");
  {
    // Writes a record by hand: the integer 2 first, then only the inherited TUltraItemObject
    // block, with none of the proxy's own fields.
    TUltraStream stream;
    ASSERT_TRUE(stream.OpenForWrite(file));
    stream.WriteInteger(2);
    TUltraItemObject inherited;
    inherited.SetLastId(7);
    // The qualified call writes just the base class's block and goes round any override.
    inherited.TUltraItemObject::SaveToStream(stream);
    ASSERT_TRUE(stream.Commit());
  }
  TUltraWebProxy proxy;
  Fill(proxy);
  // The load succeeds and is not marked damaged. LastId comes from the inherited block, and the
  // fields keep what Fill gave them, so this record leaves them untouched.
  ASSERT_TRUE(proxy.LoadFromFile(file));
  EXPECT_FALSE(proxy.LoadDamaged());
  EXPECT_EQ(proxy.LastId(), 7);
  EXPECT_TRUE(proxy.ProxyUsed);
  EXPECT_EQ(proxy.ProxyAddress, "proxy.example.net");
  EXPECT_EQ(proxy.ProxyPassword, "s3cret=;\"x\"");
}

TEST(UltraWebProxyTest, FreedGlobalProxyIsForgotten) {
  {
    TUltraWebProxy global;
    // When the registered proxy is destroyed at the end of the block, GlobalWebProxy returns null
    // instead of pointing at the freed object.
    SetGlobalWebProxy(&global);
    EXPECT_EQ(GlobalWebProxy(), &global);
  }
  EXPECT_EQ(GlobalWebProxy(), nullptr);
}

} // namespace
