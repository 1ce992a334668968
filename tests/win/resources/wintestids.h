// Ids of the toolkit's test dialogs (wintest.dll) and their controls.
#pragma once

#define IDD_BUTTONS 100
#define IDD_HUGE 101
#define IDD_DATA 102

// IDD_BUTTONS
#define IDC_BACK 148
#define IDC_REMEMBER 110
#define IDC_NAME 111
#define IDC_LABEL 112
#define IDC_KIND 113
#define IDC_PLACE 114

// IDD_DATA: bound controls
#define IDC_USER 201
#define IDC_SMALL 202
#define IDC_MEDIUM 203
#define IDC_LARGE 204
#define IDC_COLOURS 205
#define IDC_SHAPES 206
#define IDC_LISTPLACE 207
#define IDC_OPTIONA 210
#define IDC_OPTIONB 211
#define IDC_FOLDER 230
#define IDC_BROWSE 240
#define IDC_CUSTOM 241

// IDD_DATA: dependency targets
#define IDC_T_CHECKED 220
#define IDC_T_ANY 221
#define IDC_T_ALL 222
#define IDC_T_HIDDEN 223
#define IDC_T_ADMIN 224
#define IDC_T_INDEX 225
#define IDC_T_EXISTS 226
#define IDC_T_FOLDER 227
#define IDC_T_ALWAYS 228
#define IDC_T_MEDIUM 229
#define IDC_T_UNCHECKED 231
#define IDC_T_SHAPE 232
