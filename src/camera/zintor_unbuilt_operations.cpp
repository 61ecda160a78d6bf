// Recording, file output and dialog operations whose subsystems are
// not built yet: they report the camera as not ready, as an object without a
// device does.
#include "camera/zintor.h"

int32_t CZintor::NotBuilt() {
  PushError(ZINTOR_ERR_NOT_READY);
  return 0;
}

int32_t CZintor::Record(const char*, int32_t, int32_t) { return NotBuilt(); }
int32_t CZintor::SaveImage(const char*, int32_t) { return NotBuilt(); }
int32_t CZintor::LoadMaskFile(const char*) { return NotBuilt(); }
int32_t CZintor::SaveMaskFile(const char*) { return NotBuilt(); }
int32_t CZintor::UpdateMaskData(int32_t) { return NotBuilt(); }
