/*
 * Checks TUltraCommandLine: table cases feed argument lists to Parse and compare a text shape of
 * the resulting switches, then FindSwitch, IndexOfSwitch and the param list's add, get, copy and
 * compare calls are probed directly. The cases expect one leading dash stripped per switch, plain
 * arguments taken as values of the switch before them, a first plain argument taken as a switch
 * itself, and empty arguments dropped.
 */
#include "Components/EasySystem/Core/System/UltraCommandLine.h"

#include <gtest/gtest.h>

namespace {

// The parsed switches as "switch(value,value) switch()" in command-line order.
QString Shape(const TUltraCommandLine &line) {
  QStringList parts;
  // Walks Params by index, so the text keeps command-line order; {"abc","-x","1","2"} gives "abc()
  // x(1,2)".
  for (int i = 0; i < line.Params()->Count(); ++i) {
    const TUltraCmdLineParam *p = line.Params()->GetItem(i);
    parts << p->Switch + "(" + p->Values.join(",") + ")";
  }
  return parts.join(" ");
}

struct ParseCase {
  QStringList args;
  QString shape;
};

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, GivesSwitchesWithTheirValues) {
  TUltraCommandLine line;
  line.Parse(GetParam().args);
  EXPECT_EQ(Shape(line), GetParam().shape);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineParse,
    ::testing::Values(ParseCase{{}, ""}, ParseCase{{"-s", "DEBUG"}, "s(DEBUG)"},
                      ParseCase{{"-s", "-DEBUG"}, "s() DEBUG()"},
                      ParseCase{{"abc", "-x", "1", "2"}, "abc() x(1,2)"},
                      ParseCase{{"abc", "def"}, "abc(def)"}, ParseCase{{"", "-s", ""}, "s()"},
                      ParseCase{{"-MP_USE", "/music/a b.mp3"}, "MP_USE(/music/a b.mp3)"},
                      ParseCase{{"--x", "-"}, "-x() ()"}));

TEST(CommandLine, FindSwitchIgnoresCaseAndNeverMatchesValues) {
  TUltraCommandLine line;
  line.Parse({"-s", "DEBUG"});
  ASSERT_NE(line.FindSwitch("S"), nullptr);
  EXPECT_EQ(line.FindSwitch("S")->Switch, "s");
  EXPECT_EQ(line.FindSwitch("DEBUG"), nullptr);

  // A second Parse replaces the earlier switches, so "-debug" is a switch of its own at index 1,
  // found by the upper-case name.
  line.Parse({"-s", "-debug"});
  ASSERT_NE(line.FindSwitch("DEBUG"), nullptr);
  EXPECT_EQ(line.Params()->IndexOfSwitch("DEBUG"), 1);
  EXPECT_EQ(line.Params()->IndexOfSwitch("MP_USE"), -1);
}

TEST(CommandLine, ParamListOperations) {
  TUltraCmdLineParam root;
  // A null param is refused with -1 instead of being added.
  EXPECT_EQ(root.AddParam(nullptr), -1);
  auto param = root.NewParam();
  EXPECT_EQ(root.Count(), 0); // made, not yet added
  param->Switch = "x";
  param->Values = {"1", "2"};
  EXPECT_EQ(root.AddParam(std::move(param)), 0);
  EXPECT_EQ(root.GetItem(1), nullptr);
  EXPECT_EQ(root.GetItem(-1), nullptr);

  TUltraCmdLineParam copy;
  copy.Assign(*root.GetItem(0));
  EXPECT_EQ(copy.Switch, "x");
  EXPECT_EQ(copy.Values, QStringList({"1", "2"}));
  EXPECT_EQ(copy.Compare(root.GetItem(0)), 0);
  // Compare is expected to ignore the case of Switch, so changing only the case still compares
  // equal.
  copy.Switch = "X";
  EXPECT_EQ(copy.Compare(root.GetItem(0)), 0);
}

} // namespace
