// Command-line demo: loads the SDK library and drives the simulated camera.
#include <dlfcn.h>

#include <cstdio>

#include "zintor/ZintorSdk.h"

namespace {

template <typename Fn>
Fn Resolve(void* library, const char* name) {
  return reinterpret_cast<Fn>(dlsym(library, name));
}

}  // namespace

int main() {
  void* library = dlopen(ZINTOR_LIBRARY_PATH, RTLD_NOW);
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", ZINTOR_LIBRARY_PATH, dlerror());
    return 1;
  }
  auto getVersion = Resolve<int32_t (*)()>(library, "Zintor_GetDllVersion");
  if (getVersion == nullptr) {
    std::fprintf(stderr, "Zintor_GetDllVersion missing\n");
    return 1;
  }
  std::printf("Zintor_GetDllVersion: %d (0x%08X)\n", getVersion(), static_cast<unsigned>(getVersion()));
  dlclose(library);
  return 0;
}
