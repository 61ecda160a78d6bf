// Listing, naming and selecting cameras.
#include <cstdio>
#include <cstring>

#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"
#include "platform/text_encoding.h"

namespace {

constexpr const char* kDisplayName = "Zintor7200KV-NXR";
// Also the stride of the caller's list: entry i starts at names + i * 256, whatever the character
// type.
constexpr int kNameEntryChars = 256;
constexpr int kMinimumEntries = 10;
constexpr uint16_t kOptionByteAddress = 0x1EB0;

// "Zintor7200KV-NXR_%02d": 19 characters for numbers below 100.
void FormatName(int32_t number, char (&name)[kNameEntryChars]) {
  std::snprintf(name, sizeof(name), "%s_%02d", kDisplayName, number);
}

// Only the two specializations below have a body, so using another character type fails at link
// time.
template <typename Char>
void WriteEntry(Char* entry, const char* name);

// Names are shorter than an entry; callers have checked the room for them.
template <>
void WriteEntry<char>(char* entry, const char* name) {
  std::memcpy(entry, name, std::strlen(name) + 1);
}

// A failed conversion leaves an empty string in the entry, not a partly written name.
template <>
void WriteEntry<ZintorWChar>(ZintorWChar* entry, const char* name) {
  if (!platform::Utf8ToWide(name, entry, kNameEntryChars)) entry[0] = 0;
}

// Suffixes count the cameras found, not the slots: with slots 0 and 3 present the list holds _01
// and _02 in entries 0 and 1, without a gap.
template <typename Char>
int32_t ListNames(CZintor7200KVNXRSdk& device, Char* names, bool probe) {
  int32_t found = 0;
  for (int32_t slot = 0; slot < kMaxCameras; ++slot) {
    if (probe) device.ProbeSlots();
    if (!device.IsSlotPresent(slot)) continue;
    char name[kNameEntryChars];
    FormatName(found + 1, name);
    WriteEntry(names + found * kNameEntryChars, name);
    ++found;
  }
  // Entries after the last name are emptied up to the tenth, so a caller can stop at the first
  // empty one. With 3 cameras this clears entries 3 to 9, and even with none the buffer must hold
  // 10 * 256 characters.
  for (int32_t i = found; i < kMinimumEntries; ++i) names[i * kNameEntryChars] = 0;
  return found;
}

}  // namespace

int32_t CZintor::EnumDevice(char* names) {
  platform::CriticalSectionGuard config(configLock);
  if (!CheckReady()) return 0;
  if (names == nullptr) {
    PushError(ZINTOR_ERR_ARGUMENT);
    return 0;
  }
  return ListNames(*device, names, true);
}

int32_t CZintor::EnumDeviceW(ZintorWChar* names) {
  platform::CriticalSectionGuard config(configLock);
  if (!CheckReady()) return 0;
  if (names == nullptr) {
    PushError(ZINTOR_ERR_ARGUMENT);
    return 0;
  }
  return ListNames(*device, names, false);
}

// The number is a zero-based slot and the suffix is one higher, so slot 3 gives _04. Arguments and
// room are checked before presence, so a short buffer is an argument error even for an empty slot.
template <typename Char>
int32_t CZintor::NameDevice(int32_t number, Char* buffer, int32_t length) {
  if (!CheckReady()) return 0;
  // The number is checked before it is formatted: number + 1 must not overflow.
  if (buffer == nullptr || number < 0 || number >= kMaxCameras) {
    PushError(ZINTOR_ERR_ARGUMENT);
    return 0;
  }
  char name[kNameEntryChars];
  FormatName(number + 1, name);
  // The count includes the terminator: a 19-character name needs a length of 20, in characters for
  // both widths.
  const int32_t needed = static_cast<int32_t>(std::strlen(name)) + 1;
  if (length < needed) {
    PushError(ZINTOR_ERR_ARGUMENT);
    return 0;
  }
  if (!device->IsSlotPresent(number)) {
    PushError(ZINTOR_ERR_NOT_AVAILABLE);
    return 0;
  }
  WriteEntry(buffer, name);
  return 1;
}

int32_t CZintor::GetDeviceName(int32_t number, char* buffer, int32_t length) {
  return NameDevice(number, buffer, length);
}

int32_t CZintor::GetDeviceNameW(int32_t number, ZintorWChar* buffer, int32_t length) {
  return NameDevice(number, buffer, length);
}

int32_t CZintor::SetDeviceNumber(int32_t number) {
  platform::CriticalSectionGuard config(configLock);
  if (!CheckReady()) return 0;
  if (runMode != 0) {
    // The stream and its buffers belong to the selected camera while acquisition runs.
    PushError(ZINTOR_ERR_NOT_READY);
    return 0;
  }
  // This must come before LoadSettings replaces the current values with those of the new camera.
  // Before the first selection there is nothing to save.
  if (selectionDone_) SaveSettings(CurrentSlot());
  selectionDone_ = 1;
  if (!device->IsSlotPresent(number) || device->SelectCamera(number) != 0) {
    PushError(ZINTOR_ERR_NOT_AVAILABLE);
    return 0;
  }
  LoadSettings(number);
  ApplyAnalogSettings();
  uint8_t option = 0;
  // A stored 1 selects mode 0 and a stored 2 selects mode 1. A failed read or another value leaves
  // the option mode as it is.
  if (device->ReadSrom(kOptionByteAddress, &option)) {
    if (option == 1) device->SetOptionMode(0);
    if (option == 2) device->SetOptionMode(1);
  }
  // Set last, so a refused selection keeps the previous number.
  deviceNumber = number;
  return 1;
}
