// The page routines of the installation wizard: each prepares its freshly
// created page, runs it (or skips it) and returns the page result.
#pragma once

#include <windows.h>

#include "base/strings.h"
#include "pagerules.h"

namespace SETUP {

INT_PTR WINAPI WelcomePage(void* wizard, void* page);
INT_PTR WINAPI LicensePage(void* wizard, void* page);
INT_PTR WINAPI DestinationPage(void* wizard, void* page);
INT_PTR WINAPI CopyPage(void* wizard, void* page);
INT_PTR WINAPI ShortcutsPage(void* wizard, void* page);
INT_PTR WINAPI AdvertisementPage(void* wizard, void* page);
INT_PTR WINAPI FinishPage(void* wizard, void* page);

// The built-in licence texts, with "$PROGRAM" for the product title.
extern const char* const LICENSE_ENGLISH;
extern const char* const LICENSE_GERMAN;

}  // namespace SETUP
