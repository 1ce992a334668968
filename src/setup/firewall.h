// FIREWALL: the Windows Firewall's list of authorised applications, through
// its COM interfaces. Built for one batch of calls; does nothing before
// Windows XP or without a firewall service.
#pragma once

#include <windows.h>

#include "base/strings.h"

struct INetFwProfile;

class FIREWALL {
 public:
  int boolUpAndRunning = 0;

  FIREWALL();
  ~FIREWALL();
  FIREWALL(const FIREWALL&) = delete;
  FIREWALL& operator=(const FIREWALL&) = delete;

  // A COM result; enabled receives 1 when the program is listed and enabled.
  HRESULT IsAppEnabled(const char* program, int* enabled);
  bool AddApplication(const char* program, const char* friendlyName);
  bool RemoveApplication(const char* program);

  // The program an AddToFirewall item names in the installation folder: one
  // spelling for installation and removal, so that the removal finds it.
  static STRING ProgramPath(const STRING& folder, const STRING& item);

 private:
  INetFwProfile* Profile = nullptr;
};
