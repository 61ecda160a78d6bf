// The entry shared by the image and analog dialogs.
#pragma once

#include <cstdint>

#include "camera/zintor.h"
#include "dialogs/control_ids.h"
#include "platform/window.h"

namespace dialogs {

// Refused without a device, and while a dialog of the kind is open in the
// process (code 1, result 0). Otherwise the dialog runs with the camera
// pointing at it, and any result but OK puts back what `save` took.
template <typename Frame, typename Save, typename Restore>
int32_t RunLiveDialog(CZintor& camera, platform::WindowHandle parent, Save save, Restore restore) {
  if (!camera.Ready()) {
    camera.PushError(ZINTOR_ERR_NOT_READY);
    return 0;
  }
  Frame frame(camera);
  if (!frame.Claimed()) {
    camera.PushError(ZINTOR_ERR_NOT_READY);
    return 0;
  }
  const auto saved = save(camera);
  frame.Announce();
  const intptr_t result = frame.DoModal(parent);
  frame.Withdraw();
  if (result != kIdOk) restore(camera, saved);
  return 1;
}

}  // namespace dialogs
