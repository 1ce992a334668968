// The copy and shortcut steps pass their turn on until the file installation
// and the system integration take them over.
#include "pages.h"
#include "setupdialog.h"

namespace SETUP {

INT_PTR WINAPI CopyPage(void*, void*) { return PAGE_REPEATPREVIOUS; }

INT_PTR WINAPI ShortcutsPage(void*, void*) { return PAGE_REPEATPREVIOUS; }

}  // namespace SETUP
