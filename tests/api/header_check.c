/* The public headers compile as C. */
#include "zintor/ZintorHost.h"
#include "zintor/ZintorSdk.h"

int zintor_header_check(void) {
  ZintorFrameInfo frame = {0};
  ZintorCameraInfo info = {0};
  return (int)(sizeof(frame) + sizeof(info)) + Zintor_GetDllVersion();
}
