// The finish page's picture for the screen's DPI: pure red in the artwork is
// the page around its shape and shows in the page's colour.
#pragma once

#include <windows.h>

namespace SETUP {

// The picture of module's resources for dpi, with pure red shown as face; a
// bitmap the caller deletes, or null when the picture is missing.
HBITMAP FinishPicture(HMODULE module, int dpi, COLORREF face);

}  // namespace SETUP
