// The modal loop, and the choice of who runs a modal dialog.
#include <dlfcn.h>

#include <mutex>

#include "platform/dialog.h"
#include "platform/dialog_front_end.h"
#include "platform/environment.h"

namespace platform {

namespace {

std::mutex& ScriptLock() {
  static std::mutex lock;
  return lock;
}

DialogScript& Script() {
  static DialogScript script;
  return script;
}

// Hands out a copy, so the lock is already released while the script runs and the script itself
// may call SetDialogScript.
DialogScript CurrentScript() {
  std::lock_guard<std::mutex> guard(ScriptLock());
  return Script();
}

// The on-screen module, loaded once beside this library.
DialogFrontEndFactory LoadFrontEndFactory() {
  // The initializer runs once per process and its result stays, null included: a module that
  // failed to load is not tried again, and a later change of ZINTOR_DIALOG_MODULE has no effect.
  static DialogFrontEndFactory factory = [] () -> DialogFrontEndFactory {
    Dl_info self{};
    std::string path = kDialogFrontEndModule;
    // dladdr names the file that holds this function: for /opt/app/libx.so the module is sought in
    // /opt/app/. Without a slash in that name, the bare module name is left to dlopen's own
    // search.
    if (dladdr(reinterpret_cast<void*>(&LoadFrontEndFactory), &self) && self.dli_fname) {
      const std::string library = self.dli_fname;
      const size_t slash = library.rfind('/');
      if (slash != std::string::npos) path = library.substr(0, slash + 1) + kDialogFrontEndModule;
    }
    const std::string override = GetEnvironment("ZINTOR_DIALOG_MODULE");
    if (!override.empty()) path = override;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return nullptr;
    return reinterpret_cast<DialogFrontEndFactory>(dlsym(module, kDialogFrontEndFactory));
  }();
  return factory;
}

std::unique_ptr<DialogFrontEnd> OpenFrontEnd() {
  if (!DisplayPresent()) return nullptr;
  DialogFrontEndFactory factory = LoadFrontEndFactory();
  return std::unique_ptr<DialogFrontEnd>(factory ? factory(kDialogFrontEndVersion) : nullptr);
}

}  // namespace

void SetDialogScript(DialogScript script) {
  std::lock_guard<std::mutex> guard(ScriptLock());
  Script() = std::move(script);
}

bool DisplayPresent() {
  // The same choice the other windows of the library follow.
  const std::string forced = GetEnvironment("ZINTOR_DISPLAY");
  if (forced == "headless") return false;
  if (forced == "x11") return true;
  return !GetEnvironment("DISPLAY").empty() || !GetEnvironment("WAYLAND_DISPLAY").empty();
}

intptr_t DialogBoxParam(const DialogTemplate* source, WindowHandle, DialogProc procedure, int64_t param) {
  if (source == nullptr || procedure == nullptr) return -1;
  const DialogScript script = CurrentScript();
  std::unique_ptr<DialogFrontEnd> frontEnd = OpenFrontEnd();
  if (!script && !frontEnd) return -1;

  Dialog root(*source, procedure, nullptr, 0);
  std::shared_ptr<DialogChannel> channel = root.Channel();
  // Sent before Open, so the front end is handed a dialog its procedure has already set up. If the
  // procedure ends the dialog here, script and loop are both skipped.
  root.SendMessage(kWmInitDialog, 0, param);
  if (frontEnd) {
    if (frontEnd->Open(root)) {
      root.SetObserver(frontEnd.get());
      channel->SetWaker([fe = frontEnd.get()] { fe->Wake(); });
    } else {
      frontEnd.reset();
      if (!script) {
        channel->Close();
        return -1;
      }
    }
  }
  // The script runs on this thread ahead of the loop and may leave the dialog open; the loop then
  // goes on until something ends it.
  if (script && !root.Ended()) script(root);
  while (!root.Ended()) {
    // The end is tested again after each round of queued work, and the loop moves on to pumping or
    // waiting only when nothing was pending.
    if (channel->RunPending()) continue;
    if (frontEnd)
      frontEnd->Pump();
    else
      channel->WaitForWork();
  }
  // From here every call from another thread fails at once.
  channel->Close();
  if (frontEnd) {
    root.SetObserver(nullptr);
    frontEnd->Close();
  }
  return root.Result();
}

Dialog* CreateDialogParam(const DialogTemplate* source, Dialog* parent, int32_t hostControl, DialogProc procedure,
                          int64_t param) {
  if (source == nullptr || parent == nullptr || procedure == nullptr) return nullptr;
  return parent->CreatePage(*source, procedure, hostControl, param);
}

}  // namespace platform
