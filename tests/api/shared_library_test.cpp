// The shipped shared library, loaded as an application loads it: its exports
// through dlsym, its own simulated camera found without any setup.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "isolated_instance.h"
#include "zintor/ZintorHost.h"
#include "zintor/ZintorSdk.h"

namespace {

class SharedLibrary : public IsolatedInstanceTest {
 protected:
  void SetUp() override {
    IsolatedInstanceTest::SetUp();
    const char* path = std::getenv("ZINTOR_LIBRARY");
    ASSERT_NE(path, nullptr) << "ZINTOR_LIBRARY names the built library (set by CTest)";
    // The library's simulator reads its variables when it is first used.
    ::setenv("ZINTOR_SIM_SLOTS", "0", 1);
    ::setenv("ZINTOR_SIM_TIMING", "fast", 1);
    // Process-lifetime objects of the library (device table, simulated driver,
    // stock bitmap) are never freed so that closing handles stays safe while
    // the process exits; unloading would leak them, so it stays mapped.
    library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(library, nullptr) << ::dlerror();
  }
  void TearDown() override {
    if (library != nullptr) {
      EXPECT_EQ(::dlclose(library), 0) << ::dlerror();
    }
    IsolatedInstanceTest::TearDown();
  }

  // The library's own definition of an export, typed as the header declares it.
  template <typename Function>
  Function* Export(Function*, const char* name) {
    void* symbol = ::dlsym(library, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<Function*>(symbol);
  }

  void* library = nullptr;
};

#define ZINTOR_EXPORT(name) Export(&name, #name)

TEST_F(SharedLibrary, ExportsDriveTheSimulatedCamera) {
  auto* version = ZINTOR_EXPORT(Zintor_GetDllVersion);
  auto* initialize = ZINTOR_EXPORT(Zintor_Initialize);
  auto* enumerate = ZINTOR_EXPORT(Zintor_EnumDevice);
  auto* setBrightness = ZINTOR_EXPORT(Zintor_SetBrightness);
  auto* getBrightness = ZINTOR_EXPORT(Zintor_GetBrightness);
  auto* setMirrorH = ZINTOR_EXPORT(Zintor_SetMirrorH);
  auto* getMirrorH = ZINTOR_EXPORT(Zintor_GetMirrorH);
  auto* lastError = ZINTOR_EXPORT(Zintor_GetLastError);
  auto* release = ZINTOR_EXPORT(Zintor_Release);
  auto* createWindow = ZINTOR_EXPORT(ZintorHost_CreateMessageWindow);
  auto* getMessage = ZINTOR_EXPORT(ZintorHost_GetMessage);
  auto* destroyWindow = ZINTOR_EXPORT(ZintorHost_DestroyWindow);
  if (HasFailure()) return;
  // Nothing but the exports: no internal symbol is visible.
  EXPECT_EQ(::dlsym(library, "_Z8SdkChainv"), nullptr);

  EXPECT_EQ(version(), ZINTOR_DLL_VERSION);
  ZintorWindow window = createWindow();
  ASSERT_NE(window, nullptr);
  const int32_t handle = initialize(window);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(lastError(handle), 0) << "initialisation failed";

  static char names[32 * 256];
  ASSERT_EQ(enumerate(handle, names), 1);
  EXPECT_STREQ(names, "Zintor7200KV-NXR_01");
  EXPECT_EQ(setBrightness(handle, 20), 1);
  int32_t ok = 0;
  EXPECT_EQ(getBrightness(handle, &ok), 20);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(setMirrorH(handle, 1), 1);
  EXPECT_EQ(getMirrorH(handle), 1);

  // An error posts its notification to the window given at initialisation.
  ZintorHostMessage message{};
  while (getMessage(window, &message, 0)) {
  }
  EXPECT_EQ(setBrightness(handle, 1000), 0);
  ASSERT_EQ(getMessage(window, &message, 1000), 1);
  EXPECT_EQ(message.message, static_cast<uint32_t>(ZINTOR_WM_ERROR));
  EXPECT_EQ(message.lParam, ZINTOR_ERR_ARGUMENT);
  EXPECT_EQ(lastError(handle), ZINTOR_ERR_ARGUMENT);

  EXPECT_EQ(release(handle), 1);
  EXPECT_EQ(release(handle), 0);
  EXPECT_EQ(setBrightness(handle, 20), 0);
  destroyWindow(window);
}

}  // namespace
