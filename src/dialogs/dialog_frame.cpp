/*
 * Turns the window messages of a tabbed frame and its pages into calls of the virtual functions
 * that the concrete dialogs implement. Both Handle functions store the window before calling Init,
 * which may therefore use window_. On OK the frame takes its values while the dialog still exists
 * and ends it afterwards.
 */
#include "dialogs/dialog_frame.h"

#include "dialogs/control_ids.h"

namespace dialogs {

using namespace platform;

intptr_t TabFrame::Handle(Dialog* dialog, uint32_t message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case kWmInitDialog:
      window_ = dialog;
      Init();
      return 1;
    case kWmCommand:
      switch (CommandId(wParam)) {
        case kIdOk:
          Ok();
          EndDialog(dialog, kIdOk);
          return 1;
        case kIdCancel:
          EndDialog(dialog, kIdCancel);
          return 1;
        case kIdDefault:
          Default();
          return 1;
      }
      return 0;
    case kWmNotify: {
      const auto* header = reinterpret_cast<const NotifyHeader*>(lParam);
      if (header->code != kTcnSelChange) return 0;
      ShowTab(dialog->TabGetCurSel(kIdTab));
      return 1;
    }
    case kWmDrawItem:
      PaintTab(*reinterpret_cast<const DrawItemRecord*>(lParam), brush_);
      return 1;
  }
  return 0;
}

intptr_t DialogPage::Handle(Dialog* dialog, uint32_t message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case kWmInitDialog:
      window_ = dialog;
      Init();
      initDone_ = true;
      return 1;
    case kWmCommand:
      // Only edit changes are held back; other codes reach Command even during Init.
      if (CommandCode(wParam) == kEnChange && !initDone_) return 0;
      Command(CommandId(wParam), CommandCode(wParam));
      return 1;
    case kWmHScroll:
      // lParam carries the trackbar's control id here, where Win32 passes a window handle.
      TrackbarMoved(static_cast<int32_t>(lParam));
      return 1;
  }
  return 0;
}

}  // namespace dialogs
