/* The setup's hook SDK.

   A product adds its own behaviour to the setup with a library named
   SETUPHOOK.DLL placed beside setup.exe. The setup loads it by full path from
   its own folder at start and takes two exports, with undecorated names and
   the standard Windows calling convention (stdcall on 32-bit Windows; link
   32-bit builds with --kill-at or a .def file):

     SetupHook      old-style events; required when the library is present
     NewSetupHook   new-style events; optional: without it the setup makes
                    no new-style call at all, and no built-in product hook
                    is chosen either

   The uninstaller copies every setup*.dll, and so SETUPHOOK.DLL, along with
   itself into a private folder of TEMP and runs from there: a hook that
   writes files should name them by full path.

   The results of both hooks are ignored, except for event 256. */
#ifndef ARVEX_SETUPHOOK_H
#define ARVEX_SETUPHOOK_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Old-style hook: an event code and a text (may be null). */
typedef LONG(WINAPI* SETUPHOOKPROC)(LONG code, const char* text);

/* New-style hook: an event code and five arguments whose meaning depends on
   it (see the events below). On 32-bit Windows these are exactly six 32-bit
   arguments; on 64-bit Windows the pointer-sized ones are 64 bits wide. */
typedef LONG(WINAPI* NEWSETUPHOOKPROC)(LONG code, INT_PTR a, HWND b, LPARAM c, LPVOID d, LPARAM e);

/* Old-style events, SetupHook(code, text).
   1   installation start, after the configuration was loaded     text: null
   8   files copied and the uninstall entry written (worker thread) text: the installation folder
   2   wizard finished (only then)                                 text: the installation folder
   3   uninstallation: entry read, nothing removed yet (worker)    text: the installation folder
   4   uninstallation: entry and autostart value deleted (worker)  text: null
   256 maintenance command ADMIN=value, before the setup acts      text: the value; return
       nonzero when the hook performed it (then ADDPRINTER and REMOVEPRINTER report success) */
#define SETUPHOOK_INSTALL_START 1
#define SETUPHOOK_INSTALL_DONE 2
#define SETUPHOOK_UNINSTALL_START 3
#define SETUPHOOK_UNINSTALL_DONE 4
#define SETUPHOOK_FILES_COPIED 8
#define SETUPHOOK_ADMIN 256

/* New-style events, NewSetupHook(code, a, b, c, d, e); arguments not named are 0.
   Installation, in this order: 0, 1, then 5 and 6 around every page (with 7
   and 8 inside the copy page, 9 and 10 inside the shortcuts page), 2, and 13
   after a finished wizard. Uninstallation: 3, 5 and 6 around every page (with
   11 and 12 inside the removal page), 4. Events 7, 8, 11 and 12 come from a
   worker thread: keep to thread-safe window calls there (set texts, enable
   controls, post messages). */
#define SETUPEVENT_STEPTABLE 0      /* before the wizard exists; e: SETUPSTEP* table (writable) */
#define SETUPEVENT_CONFIGURATION 1  /* a: language id (7 de, 9 en, 12 fr, 14 hu); e: the setup's configuration */
#define SETUPEVENT_WIZARD_DONE 2    /* a: wizard result (1 finished, 0 cancelled) */
#define SETUPEVENT_UNINSTALL_START 3 /* b: frame window; e: the uninstall key (const char*) */
#define SETUPEVENT_UNINSTALL_DONE 4 /* after the uninstall wizard returned */
#define SETUPEVENT_PAGE_START 5     /* a: step id; b: frame; c: page window; d: page routine; e: step's UserValue */
#define SETUPEVENT_PAGE_DONE 6      /* as 5, but e: page result (148, 149, 0, -1) */
#define SETUPEVENT_COPY_START 7     /* b: frame; c: progress bar; e: install mode (0 fresh, 1 repeat, 2 update) */
#define SETUPEVENT_COPY_DONE 8      /* b: frame; c: progress bar */
#define SETUPEVENT_PROGRAM_GROUP 9  /* e: address of the setup's string of the program group folder; its
                                       first member is the char* text */
#define SETUPEVENT_SHORTCUTS_DONE 10 /* e: the uninstall key (const char*), before firewall exceptions */
#define SETUPEVENT_REMOVE_START 11  /* b: frame; c: progress bar; e: 1 when user data is removed too */
#define SETUPEVENT_REMOVE_DONE 12   /* b: frame; c: progress bar */
#define SETUPEVENT_CLOSING 13       /* a: wizard result; after the final message */

/* The wizard frame's controls a hook may set or enable (events 5 and 6, or
   its own page routine), and the page results. */
#define SETUPHOOK_FRAME_HEADING 666
#define SETUPHOOK_FRAME_SUBHEADING 667
#define SETUPHOOK_FRAME_BACK 148
#define SETUPHOOK_FRAME_NEXT 149
#define SETUPHOOK_PAGE_BACK 148
#define SETUPHOOK_PAGE_NEXT 149
#define SETUPHOOK_PAGE_CANCELLED 0

/* A wizard page routine: called with the wizard and its freshly created page,
   it prepares the page, runs it (SetupRunPage) or skips it, and returns the
   page result: 148 back, 149 next, 0 cancelled, -1 the previous page's
   result again; any other value shows the same step again. */
typedef INT_PTR(WINAPI* SETUPPAGEPROC)(void* wizard, void* page);

/* One step of the wizard's table. A table ends at the first record whose
   idstep is 0. The installation's table holds its seven steps, then seven
   empty records, then the closing record (idstep STEPCLOSING): at event 0 a
   hook may insert up to seven steps of its own by moving records towards the
   end. STEPFINISH must stay the last step before the empty records. */
typedef struct SETUPSTEP {
  LONG idstep;
  LONG TitleId;      /* resource string of the heading, from the language library */
  LONG SubtitleId;   /* resource string of the subheading */
  LONG PageDialogId; /* page dialog template, from the language library */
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
#define STEPUNINSTALLFEEDBACK 11
#define STEPUNINSTALLOPTIONS 12

/* A page template every language library holds for hooks' own pages: a text
   (SETUPHOOK_PAGE_TEXT) and a check box (SETUPHOOK_PAGE_CHECK, hidden until
   the hook gives it a text and shows it). */
#define SETUPHOOK_PAGE_TEMPLATE 2020
#define SETUPHOOK_PAGE_TEXT 201
#define SETUPHOOK_PAGE_CHECK 301

/* setup.exe exports these for the page routines of a hook library; find them
   with GetProcAddress(GetModuleHandleA(NULL), "SetupRunPage") and so on. */
typedef INT_PTR(WINAPI* SETUPRUNPAGEPROC)(void* wizard);    /* runs the page: its result */
typedef HWND(WINAPI* SETUPPAGEWINDOWPROC)(void* page);      /* "SetupPageWindow": the page's window */
typedef HWND(WINAPI* SETUPFRAMEWINDOWPROC)(void* wizard);   /* "SetupFrameWindow": the wizard's frame */

#ifdef __cplusplus
}
#endif

#endif
