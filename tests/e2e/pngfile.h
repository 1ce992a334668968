// Screenshots as PNG files: converts the 24-bit BMP files UIDRIVER saves.
#pragma once

#include <string>

// Writes the BMP as an uncompressed-deflate PNG; false when the BMP is not 24-bit.
bool ConvertBmpToPng(const std::string& bmpFile, const std::string& pngFile);
