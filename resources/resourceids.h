/*
 * Resource ids of the language libraries (setupenglish.dll, setupgerman.dll,
 * setupfrench.dll, setuphungarian.dll).
 *
 * Shared by the C++ code and the resource scripts, so it holds nothing but
 * #define lines (windres does not understand #pragma once).
 *
 * The code keeps its own IDD_/IDC_ constants for the dialog and control ids;
 * the resource scripts use the DLG_ and CTL_ names below, which nothing else
 * defines, so that both can meet in one translation unit.
 */
#ifndef ARVEX_RESOURCEIDS_H
#define ARVEX_RESOURCEIDS_H

// Window and message-box captions ("Arvex" is replaced by the product name)
#define IDS_SETUP_CAPTION               2900
#define IDS_UNINSTALL_CAPTION           2901

// Installation wizard: page headings and subheadings
#define IDS_DEST_TITLE                  2902  /* also the folder browser's title */
#define IDS_DEST_SUBTITLE               2903
#define IDS_DEST_FOLDER_REFUSED         2924  /* $DIR */
#define IDS_LICENSE_TITLE               2904
#define IDS_LICENSE_SUBTITLE            2905
#define IDS_COPY_TITLE                  2906
#define IDS_COPY_SUBTITLE               2907
#define IDS_WELCOME_TITLE               2912  /* the product title is appended */
#define IDS_WELCOME_SUBTITLE            2913
#define IDS_ADVERT_TITLE                2914  /* $PROG = product name */
#define IDS_ADVERT_SUBTITLE             2915  /* $PROG = advertised product */
#define IDS_SHORTCUTS_TITLE             2916
#define IDS_SHORTCUTS_SUBTITLE          2917
#define IDS_FINISH_TITLE                2918
#define IDS_FINISH_SUBTITLE             2919  /* $PROG = product name */

// Wizard buttons and cancel question
#define IDS_FINISH_BUTTON               3000
#define IDS_SETUP_CANCEL_QUESTION       2987  /* Yes continues, No cancels */

// Installation run: configuration, prerequisites and closing message
#define IDS_LANGUAGE_SUFFIX             2980  /* suffix of language variants of setup.cfg keys */
#define IDS_ERR_ACTIVESYNC_MISSING      2983
#define IDS_LICENSE_SELECTOR            2984  /* 49 LIZENZ.TXT, 12 LICENSEFR.TXT, else LICENSE.TXT */
#define IDS_ERR_SETUPCFG_UNREADABLE     2985
#define IDS_ERR_DAO_MISSING             2986
#define IDS_SETUP_COMPLETE_MSG          2994  /* $PROGRAM */

// File installation
#define IDS_COPY_STATUS_RUNNING         2909
#define IDS_COPY_STATUS_DONE            2911
#define IDS_COPY_RETRY_QUESTION         2988  /* $FILE, $PROGRAM; Yes retries */
#define IDS_COPY_ARCHIVE_QUESTION       3014  /* $FILE = the archive; Yes reads it again */
#define IDS_WAIT_LIMIT_REACHED          3015  /* $FILE, $SECONDS: a program not waited for any longer */
#define IDS_RESTART_NOTICE              3016  /* $PROGRAM: files in use wait for the restart; finish page and closing message */
#define IDS_SINGLEFILE_DAMAGED          3018  /* the one-file setup.exe's appended distribution cannot be read */

// Archive extraction: question before replacing an existing file
#define IDS_OVERWRITE_QUESTION          2992  /* printf format, one %s */
#define IDS_OVERWRITE_TITLE             2993

// Shortcuts
#define IDS_UNINSTALL_SHORTCUT_NAME     2998  /* $PROGRAM; used as a file name */

// Uninstallation wizard
#define IDS_UNINST_FEEDBACK_TITLE       2932
#define IDS_UNINST_FEEDBACK_SUBTITLE    2933
#define IDS_UNINST_OPTIONS_TITLE        2934
#define IDS_UNINST_OPTIONS_SUBTITLE     2935
#define IDS_UNINST_REMOVE_TITLE         2936
#define IDS_UNINST_REMOVE_SUBTITLE      2937
#define IDS_UNINST_DONE_TITLE           2938
#define IDS_UNINST_DONE_ALL             2939
#define IDS_UNINST_QUESTION             2989  /* $PROGRAM */
#define IDS_UNINST_CANCEL_QUESTION      2997  /* Yes continues, No cancels */
#define IDS_REMOVE_ALL_WARNING_1        3008  /* $PROGRAM, $DIR; joined with the next */
#define IDS_REMOVE_ALL_WARNING_2        3009
#define IDS_UNINST_RESTART_NOTICE       3017  /* files in use are deleted at the restart */

// Uninstall feedback mail
#define IDS_FEEDBACK_MAIL_TITLE         2995  /* read as "|"-separated items; item 0 is the mail window's title */

// Product configuration hook and its pages
#define IDS_DATAFOLDER_TITLE            2920
#define IDS_DATAFOLDER_SUBTITLE         2921
#define IDS_DEFCONFIG_TITLE             2922
#define IDS_DEFCONFIG_SUBTITLE          2923
#define IDS_MIGRATE_CONFIG_QUESTION     2950  /* printf format, one %s */
#define IDS_SUBSYSTEM_ITEMS             2951  /* "|"-separated, three items */
#define IDS_DELETE_USERDATA_QUESTION_1  3010  /* $PROGRAM, $DIR; joined with the next */
#define IDS_DELETE_USERDATA_QUESTION_2  3011
#define IDS_OLD_CONFIG_NOTE             3013

// Maintenance commands
#define IDS_MAINT_PRINTER_ADDED         3300
#define IDS_MAINT_PRINTER_REMOVED       3301
#define IDS_MAINT_REG_FAILED            3302
#define IDS_MAINT_REG_WRITTEN           3303

// Message boxes without a title of their own
#define IDS_DEFAULT_TITLE               10001

// Dialog templates of the installation wizard
#define DLG_WIZARD_FRAME                10702
#define DLG_WELCOME                     2001
#define DLG_DESTINATION                 2002
#define DLG_LICENSE                     2003
#define DLG_COPY                        2004
#define DLG_SHORTCUTS                   2005
#define DLG_ADVERT                      2006
#define DLG_FINISH                      2009

// QRX's configuration pages, shown after the shortcuts page, the default
// configuration first
#define DLG_QRX_DATAFOLDER              2010
#define DLG_QRX_DEFCONFIG               2011

// Dialog templates of the uninstallation wizard (it uses the same frame)
#define DLG_UNINST_FEEDBACK             2013
#define DLG_UNINST_OPTIONS              2014
#define DLG_UNINST_REMOVE               2015

// The feedback's mail window, a top-level dialog of its own (title: string 2995)
#define DLG_FEEDBACK_MAIL               2090

// The page a product's hook library fills; ids as SETUPHOOK_PAGE_* in setuphook.h
#define DLG_HOOK_PAGE                   2020

// Controls of the wizard frame
#define CTL_HEADING                     666
#define CTL_SUBHEADING                  667
#define CTL_BANNER_ICON                 916
#define CTL_FRAME_HIDDEN                901
#define CTL_PAGE_AREA                   914
#define CTL_BANNER_AREA                 915
#define CTL_BACK                        148
#define CTL_NEXT                        149

// Controls of the pages (the code fixes the numbers; pages reuse them by role)
#define CTL_MODE_FRESH                  401
#define CTL_MODE_REPEAT                 402
#define CTL_MODE_UPDATE                 403
#define CTL_LICENSE_TEXT                201
#define CTL_LICENSE_ACCEPT              301
#define CTL_LICENSE_PRINT               101
#define CTL_DEST_FOLDER                 201
#define CTL_DEST_BROWSE                 101
#define CTL_DEST_NOTE                   202
#define CTL_COPY_STATUS                 201
#define CTL_COPY_PROGRESS               901
#define CTL_MENU_USER                   401
#define CTL_MENU_ALL_USERS              402
#define CTL_MENU_NONE                   403
#define CTL_DESKTOP_ICON                301
#define CTL_TEASER1                     650
#define CTL_TEASER2                     651
#define CTL_ADVERT_TEXT                 201
#define CTL_ADVERT_LINK                 101
#define CTL_FINISH_PICTURE              2070
#define CTL_FINISH_TEXT                 651
#define CTL_FINISH_RESTART              652
#define CTL_FEEDBACK_MESSAGE            202
#define CTL_FEEDBACK_SEND               110
#define CTL_MAIL_TO                     1001
#define CTL_MAIL_FROM                   1002
#define CTL_MAIL_SUBJECT                1003
#define CTL_MAIL_BODY                   1004
#define CTL_MAIL_STATUS                 1005
#define CTL_MAIL_SEND                   1009
#define CTL_UNINST_KEEP                 401
#define CTL_UNINST_REMOVE_ALL           402
#define CTL_REMOVE_STATUS               201
#define CTL_REMOVE_DONE_ALL             202
#define CTL_REMOVE_RESTART              203
#define CTL_REMOVE_PROGRESS             901
#define CTL_HOOK_TEXT                   201
#define CTL_HOOK_CHECK                  301
#define CTL_DATAFOLDER_1                401   /* documents folder */
#define CTL_DATAFOLDER_2                402   /* application data folder */
#define CTL_DATAFOLDER_3                403   /* installation folder; " (<folder>)" is appended */
#define CTL_DATAFOLDER_4                404   /* shared folder; enabled only when installed for all users */
#define CTL_DATAFOLDER_5                405   /* the folder typed into 201 */
#define CTL_DATAFOLDER_CUSTOM           201
#define CTL_DATAFOLDER_BROWSE           101
#define CTL_DEFCONFIG_1                 401
#define CTL_DEFCONFIG_2                 402
#define CTL_DEFCONFIG_3                 403
#define CTL_DEFCONFIG_4                 404
#define CTL_DEFCONFIG_5                 405
#define CTL_DEFCONFIG_SUBSYSTEMS        501   /* filled from IDS_SUBSYSTEM_ITEMS */

#endif /* ARVEX_RESOURCEIDS_H */
