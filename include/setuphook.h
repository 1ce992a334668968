/* The setup's hook interface: a product's SETUPHOOK.DLL exports SetupHook and
   NewSetupHook with these types (standard Windows calling convention, exported
   under these undecorated names). */
#ifndef ARVEX_SETUPHOOK_H
#define ARVEX_SETUPHOOK_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Old-style hook: an event code and a text (may be null). */
typedef LONG(WINAPI* SETUPHOOKPROC)(LONG code, const char* text);

/* New-style hook: an event code and five arguments whose meaning depends on it. */
typedef LONG(WINAPI* NEWSETUPHOOKPROC)(LONG code, INT_PTR a, HWND b, LPARAM c, LPVOID d, LPARAM e);

/* A wizard page routine: called with the wizard and its freshly created page
   (both the setup's objects), it runs the page and returns the page result:
   148 back, 149 next, 0 cancelled, -1 the previous page's result again, any
   other value shows the same step again. */
typedef INT_PTR(WINAPI* SETUPPAGEPROC)(void* wizard, void* page);

/* One step of the wizard's table. A table ends at the first record whose
   idstep is 0; the empty records before the closing one (idstep 9) are room
   for a hook to insert steps of its own (event 0). */
typedef struct SETUPSTEP {
  LONG idstep;
  LONG TitleId;      /* resource string of the heading */
  LONG SubtitleId;   /* resource string of the subheading */
  LONG PageDialogId; /* page dialog template */
  LPVOID PageData;
  SETUPPAGEPROC PageRoutine;
  LONG UserValue;    /* handed to the hook with event 5 */
} SETUPSTEP;

/* Step ids. */
#define STEPWELCOME 1
#define STEPLICENSE 2
#define STEPDESTINATION 3
#define STEPCOPY 4
#define STEPSHORTCUTS 5
#define STEPADV 6
#define STEPFINISH 7
#define STEPCLOSING 9

/* Old-style events. */
#define SETUPHOOK_INSTALL_START 1
#define SETUPHOOK_INSTALL_DONE 2
#define SETUPHOOK_UNINSTALL_START 3
#define SETUPHOOK_UNINSTALL_DONE 4
#define SETUPHOOK_FILES_COPIED 8
#define SETUPHOOK_ADMIN 256

#ifdef __cplusplus
}
#endif

#endif
