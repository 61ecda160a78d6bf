// Property dialogs on the simulated camera, worked headless through the host
// API's dialog callback.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "camera/camera_fixture.h"
#include "zintor/ZintorHost.h"

// Sets the dialog callback for its lifetime; `step` runs on the dialog's
// thread each time a dialog opens. A step that leaves the dialog open must
// see to it that something closes it.
class DialogScript {
 public:
  using Step = std::function<void(ZintorHostDialog* dialog)>;
  explicit DialogScript(Step step) : step_(std::move(step)) { ZintorHost_SetDialogCallback(&Call, this); }
  ~DialogScript() { ZintorHost_SetDialogCallback(nullptr, nullptr); }
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  std::vector<int32_t> opened;

 private:
  static void Call(ZintorHostDialog* dialog, int32_t templateId, void* context) {
    auto* self = static_cast<DialogScript*>(context);
    self->opened.push_back(templateId);
    self->step_(dialog);
  }
  Step step_;
};

// Headless and English unless a test says otherwise, on top of `Base`.
template <typename Base>
class DialogEnvironment : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("ZINTOR_DISPLAY", "headless", 1);
    unsetenv("LC_MESSAGES");
    unsetenv("LANG");
    setenv("LC_ALL", "C", 1);
  }
  void TearDown() override {
    unsetenv("LC_ALL");
    unsetenv("ZINTOR_DISPLAY");
    Base::TearDown();
  }
};

using DialogFixture = DialogEnvironment<CameraFixture>;

inline std::string Text(ZintorHostDialog* dialog, int32_t id, int32_t item = -1) {
  char buffer[512] = {};
  if (!ZintorHost_DialogGetText(dialog, id, item, buffer, sizeof buffer)) return "<none>";
  return buffer;
}

inline ZintorHostControl State(ZintorHostDialog* dialog, int32_t id) {
  ZintorHostControl state{};
  state.kind = -1;
  ZintorHost_DialogGetControl(dialog, id, &state);
  return state;
}

inline int32_t EditValue(ZintorHostDialog* dialog, int32_t id) { return std::stoi(Text(dialog, id)); }

inline std::vector<std::string> Items(ZintorHostDialog* dialog, int32_t id) {
  std::vector<std::string> items;
  const int32_t count = State(dialog, id).itemCount;
  for (int32_t i = 0; i < count; ++i) items.push_back(Text(dialog, id, i));
  return items;
}
