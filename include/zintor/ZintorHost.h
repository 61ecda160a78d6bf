/* ZintorHost.h - message windows for applications on this platform.
 *
 * The SDK posts its notifications (ZINTOR_WM_FRAME, ZINTOR_WM_ERROR) to
 * window handles. An application without a native window system creates a
 * message window here, passes it to Zintor_Initialize or a callback export,
 * and reads what was posted to it.
 */
#ifndef ZINTOR_ZINTORHOST_H
#define ZINTOR_ZINTORHOST_H

#include "ZintorSdk.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZintorHostMessage {
  uint32_t message;
  uint32_t reserved;
  uint64_t wParam;
  int64_t lParam;
} ZintorHostMessage;

#define ZINTOR_HOST_INFINITE 0xFFFFFFFFu

/* Creates a message window; returns null on failure. */
ZINTOR_API ZintorWindow ZintorHost_CreateMessageWindow(void);
/* Destroys a window; messages still queued are discarded. */
ZINTOR_API void ZintorHost_DestroyWindow(ZintorWindow window);
/* Takes the oldest posted message. Waits up to timeoutMs (0: do not wait,
   ZINTOR_HOST_INFINITE: no limit). Returns 1 with a message, 0 on time-out or
   for an invalid window. */
ZINTOR_API int32_t ZintorHost_GetMessage(ZintorWindow window, ZintorHostMessage* message, uint32_t timeoutMs);
/* Number of messages waiting. */
ZINTOR_API int32_t ZintorHost_PendingMessages(ZintorWindow window);

/* Embedding the preview in a window of the application's own toolkit.
 *
 * ZintorHost_WrapNativeWindow takes the toolkit window's X11 window id and
 * returns a window to pass as the parent to Zintor_SetPreviewWindow; the
 * preview then becomes a child window inside the toolkit window. Returns null
 * for id 0 or, when the library shows windows on an X server, for an id that
 * names no window there. ZintorHost_DestroyWindow releases the wrapper and
 * destroys the library's windows inside it, never the toolkit window itself;
 * release it before the toolkit window goes away.
 *
 * Preview windows appear on the X server named by DISPLAY; the environment
 * variable ZINTOR_DISPLAY=headless keeps them off the screen (frames are then
 * only kept in memory) and ZINTOR_DISPLAY=x11 asks for a server even without
 * DISPLAY (then :0). Without a reachable server previews stay in memory. */
ZINTOR_API ZintorWindow ZintorHost_WrapNativeWindow(unsigned long x11WindowId);

#ifdef __cplusplus
}
#endif

#endif /* ZINTOR_ZINTORHOST_H */
