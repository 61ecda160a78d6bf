// How a modal dialog is put before someone: a script (an application or a
// test driving it through the host API, no display needed) or an on-screen
// front end loaded as a module when a display is present. The module is
// libZintorDialogsGtk.so next to this library; it exports
// ZintorCreateDialogFrontEnd, which returns a new front end (or null).
#pragma once

#include <functional>

#include "platform/dialog.h"

namespace platform {

class DialogFrontEnd : public DialogObserver {
 public:
  // Builds the windows of the dialog and its pages; false when it cannot.
  virtual bool Open(Dialog& root) = 0;
  // Handles window-system events; blocks until one came or Wake was called.
  virtual void Pump() = 0;
  // Any thread: makes a blocked Pump return.
  virtual void Wake() = 0;
  // Takes the windows down; the dialog is still alive.
  virtual void Close() = 0;
};

// Incremented when the interface above changes.
inline constexpr int kDialogFrontEndVersion = 1;
inline constexpr const char* kDialogFrontEndModule = "libZintorDialogsGtk.so";
inline constexpr const char* kDialogFrontEndFactory = "ZintorCreateDialogFrontEnd";
using DialogFrontEndFactory = DialogFrontEnd* (*)(int version);

// Called on the dialog's thread once a modal dialog has been initialised,
// before its loop runs. While one is set, dialogs need no display.
using DialogScript = std::function<void(Dialog& dialog)>;
void SetDialogScript(DialogScript script);

// A display is to be used: ZINTOR_DISPLAY=x11 or headless decides, else
// whether DISPLAY or WAYLAND_DISPLAY names one. With one, modal dialogs are
// also shown on screen, those a script drives included.
bool DisplayPresent();

}  // namespace platform
