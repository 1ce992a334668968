// PRINTER: plain text on a printer picked in the print dialog, laid out in one
// font between margins, with tabs, form feeds and automatic line and page breaks.
#pragma once

#include <windows.h>

#include "base/osys.h"
#include "base/strings.h"

class PRINTER {
 public:
  PRINTER();
  virtual ~PRINTER();
  PRINTER(const PRINTER&) = delete;
  PRINTER& operator=(const PRINTER&) = delete;

  // The print dialog; false when the user cancelled (no device context then).
  bool PrinterDialog(HWND owner, int* fromPage = nullptr, int* toPage = nullptr, int currentPage = -1,
                     int* copies = nullptr, bool defaultPrinter = false, bool setupOnly = false,
                     bool* selectionChosen = nullptr);
  // Prints on a device context the caller made, as if the dialog had returned it.
  void SetDeviceContext(HDC dc);
  bool SetFont(const char* face, int points, bool bold, bool italic, bool fixedPitch, int codePage);
  // Margins in millimetres.
  bool SetMargins(int left, int top, int right, int bottom);
  // Starts the job; its identifier, <= 0 on failure.
  int StartDoc(const char* name, bool lineFeedOnly);
  bool NewPage();
  // Length -1: up to the terminating zero.
  bool WriteText(const char* text, int length = -1);
  void EndDoc();
  // Page header texts (empty: none); set after StartDoc. Placeholders: %USERNAME%,
  // %COMPUTERNAME%, %DATE%, %TIME%, %PAGE%.
  void SetHeader(const char* left, const char* centre, const char* right);

  HDC DeviceContext() const { return hDC; }
  RECT GetMargins() const { return Margins; }
  POINT Position() const { return Pos; }
  SIZE CellSize() const { return Cell; }
  int PageNumber() const { return Page; }

 protected:
  // The spooler's part; a test prints into a metafile by replacing them.
  virtual int DeviceStartDoc(const char* name);
  virtual bool DeviceStartPage();
  virtual bool DeviceEndPage();
  virtual bool DeviceEndDoc();
  virtual void DeviceRelease();

 private:
  MUTEXSEM Lock;
  HANDLE hDirect = nullptr;   // raw output: never opened here
  HGLOBAL hDevMode = nullptr;
  HDC hDC = nullptr;
  RECT Margins{};
  HFONT hFont = nullptr;
  POINT Pos{};
  SIZE Cell{};
  bool FirstPage = true;
  bool LineFeedOnly = false;
  int TabWidth = 8;
  int Page = 0;
  STRING Header[3];

  void DrawHeader();
  void WriteRun(const char* text, int count);
  void Out(const char* text, int count);
  void LineBreak();
  void BreakPageIfFull();
  void ControlByte(unsigned char byte);
  int CellWidth() const { return Cell.cx > 0 ? Cell.cx : 1; }
  int CellHeight() const { return Cell.cy > 0 ? Cell.cy : 1; }
};
