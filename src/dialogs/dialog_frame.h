// TabFrame and DialogPage: the message handling the frames with tabs and
// their pages share. Each concrete class has its own dialog procedure, which
// finds its object through the class's process-wide pointer.
#pragma once

#include <cstdint>

#include "dialogs/dialog_support.h"
#include "platform/dialog.h"

namespace dialogs {

class TabFrame {
 public:
  virtual ~TabFrame() = default;
  // WM_INITDIALOG, WM_COMMAND (OK, Cancel, Default), WM_NOTIFY (tab
  // change), WM_DRAWITEM (tabs); 0 for the rest.
  intptr_t Handle(platform::Dialog* dialog, uint32_t message, uint64_t wParam, int64_t lParam);
  platform::Dialog* Window() const { return window_; }

 protected:
  virtual void Init() = 0;
  // Takes the values still being typed into the settings.
  virtual void Ok() = 0;
  virtual void Default() = 0;
  virtual void ShowTab(int32_t index) = 0;

  platform::Dialog* window_ = nullptr;
  const platform::SolidBrush brush_ = ButtonFaceBrush();
};

class DialogPage {
 public:
  virtual ~DialogPage() = default;
  // WM_INITDIALOG, WM_COMMAND, WM_HSCROLL; 0 for the rest.
  intptr_t Handle(platform::Dialog* dialog, uint32_t message, uint64_t wParam, int64_t lParam);
  platform::Dialog* Window() const { return window_; }

 protected:
  virtual void Init() = 0;
  virtual void Command(int32_t id, uint16_t code) = 0;
  virtual void TrackbarMoved(int32_t id) = 0;

  platform::Dialog* window_ = nullptr;
  // Edit changes count only once the page is filled.
  bool initDone_ = false;
};

}  // namespace dialogs
