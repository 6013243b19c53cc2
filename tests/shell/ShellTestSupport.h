#pragma once

// The core's global resources for one test, in English: made when the test starts and
// freed when it ends (the test program's QApplication would free them only after its own
// teardown, when their windows can no longer be closed).

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"

namespace ZydTest {

class TestGlobalRes {
public:
  TestGlobalRes() {
    InitGlobalPaths();
    fmUltraGlobalRes = new TfmUltraGlobalRes(nullptr, quint16(0x0409));
  }
  ~TestGlobalRes() { delete fmUltraGlobalRes; }
  TestGlobalRes(const TestGlobalRes &) = delete;
  TestGlobalRes &operator=(const TestGlobalRes &) = delete;
};

} // namespace ZydTest
