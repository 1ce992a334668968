// The shortcut step passes its turn on until the shortcuts are built.
#include "pages.h"
#include "setupdialog.h"

namespace SETUP {

INT_PTR WINAPI ShortcutsPage(void*, void*) { return PAGE_REPEATPREVIOUS; }

}  // namespace SETUP
