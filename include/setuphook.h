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
