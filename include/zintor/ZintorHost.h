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

/* ---- Property dialogs, driven by a script ---------------------------------
 *
 * The property dialogs (Zintor_SetCameraDlg, Zintor_SetImageDlg,
 * Zintor_SetAnalogDlg) run modally on the thread that opened them. With a
 * dialog callback set they need no display: the callback is called on the
 * dialog's thread once the dialog is filled, and it, or any other thread,
 * works the dialog as a user would through the functions below until the
 * dialog is closed (OK, Cancel, Escape, the close box). Calls from another
 * thread wait until the dialog's thread has handled them.
 *
 * Controls are addressed by the dialog (or page) and the control's id; id 0
 * is the dialog itself. Functions return 1 on success and 0 when the dialog
 * has closed, the control does not exist, or the user could not do that
 * (a disabled control, a control on a hidden page, a read-only edit).
 */

typedef struct ZintorHostDialog ZintorHostDialog;

/* Called with the dialog's template id (101..113) when a modal dialog opens. */
typedef void (*ZintorHostDialogCallback)(ZintorHostDialog* dialog, int32_t templateId, void* context);

/* Sets the callback (null: none; dialogs then need a display). */
ZINTOR_API void ZintorHost_SetDialogCallback(ZintorHostDialogCallback callback, void* context);

/* Template id of a dialog or page; 0 when it has closed. */
ZINTOR_API int32_t ZintorHost_DialogTemplate(ZintorHostDialog* dialog);
/* Page `index` of a dialog with tabs, in the order they were made; null when there is none. */
ZINTOR_API ZintorHostDialog* ZintorHost_DialogPage(ZintorHostDialog* dialog, int32_t index);

#define ZINTOR_HOST_CONTROL_STATIC 0
#define ZINTOR_HOST_CONTROL_GROUP_BOX 1
#define ZINTOR_HOST_CONTROL_PUSH_BUTTON 2
#define ZINTOR_HOST_CONTROL_CHECK_BOX 3
#define ZINTOR_HOST_CONTROL_RADIO_BUTTON 4
#define ZINTOR_HOST_CONTROL_EDIT 5
#define ZINTOR_HOST_CONTROL_UP_DOWN 6
#define ZINTOR_HOST_CONTROL_TRACKBAR 7
#define ZINTOR_HOST_CONTROL_COMBO_BOX 8
#define ZINTOR_HOST_CONTROL_TAB 9
#define ZINTOR_HOST_CONTROL_DIALOG 10

typedef struct ZintorHostControl {
  int32_t kind;       /* ZINTOR_HOST_CONTROL_... */
  int32_t enabled;
  int32_t visible;    /* the dialog holding it is shown */
  int32_t checked;    /* buttons */
  int32_t position;   /* trackbar, up-down */
  int32_t minimum;    /* trackbar, up-down range */
  int32_t maximum;
  int32_t itemCount;  /* list items, tabs */
  int32_t selection;  /* list, tab control; -1 for none */
  int32_t x, y;       /* dialog units; for a dialog (id 0) its position in pixels */
  int32_t width, height;
} ZintorHostControl;

ZINTOR_API int32_t ZintorHost_DialogGetControl(ZintorHostDialog* dialog, int32_t id, ZintorHostControl* state);
/* UTF-8 text of the control (item -1: edit text, caption, current list text; id 0: the dialog's caption) or of its list item or tab `item`; truncated to size - 1 bytes. */
ZINTOR_API int32_t ZintorHost_DialogGetText(ZintorHostDialog* dialog, int32_t id, int32_t item, char* buffer, int32_t size);
/* Types the text into an edit, replacing what it held. */
ZINTOR_API int32_t ZintorHost_DialogSetText(ZintorHostDialog* dialog, int32_t id, const char* text);
/* Clicks a push button, check box or radio button. */
ZINTOR_API int32_t ZintorHost_DialogClick(ZintorHostDialog* dialog, int32_t id);
/* Drags a trackbar to the position (kept within its range). */
ZINTOR_API int32_t ZintorHost_DialogMoveTrackbar(ZintorHostDialog* dialog, int32_t id, int32_t position);
/* Clicks an up-down's arrows: steps > 0 up, < 0 down. */
ZINTOR_API int32_t ZintorHost_DialogStepUpDown(ZintorHostDialog* dialog, int32_t id, int32_t steps);
/* Chooses item `index` of a drop-down list, or tab `index` of a tab control. */
ZINTOR_API int32_t ZintorHost_DialogSelect(ZintorHostDialog* dialog, int32_t id, int32_t index);

#define ZINTOR_HOST_KEY_RETURN 0x0D
#define ZINTOR_HOST_KEY_ESCAPE 0x1B
/* Presses Escape (cancels) or Return (the default button). */
ZINTOR_API int32_t ZintorHost_DialogPressKey(ZintorHostDialog* dialog, int32_t key);
/* Clicks the close box. */
ZINTOR_API int32_t ZintorHost_DialogCloseBox(ZintorHostDialog* dialog);

typedef struct ZintorHostTabPaint {
  int32_t left, top, right, bottom; /* the tab's rectangle, pixels */
  uint32_t fillColor;               /* 0x00BBGGRR of the fill, or 0xFFFFFFFF when none */
  uint32_t textBackground;          /* background colour the text was drawn on */
  int32_t textX, textY;             /* where the text was drawn */
  int32_t textWidth, textHeight;    /* its extent */
  char text[256];                   /* UTF-8 */
} ZintorHostTabPaint;

/* Has the dialog paint tab `index` of its owner-drawn tab control and reports what was drawn. */
ZINTOR_API int32_t ZintorHost_DialogPaintTab(ZintorHostDialog* dialog, int32_t id, int32_t index, ZintorHostTabPaint* paint);

#ifdef __cplusplus
}
#endif

#endif /* ZINTOR_ZINTORHOST_H */
