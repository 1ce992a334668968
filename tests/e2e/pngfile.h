// Screenshots as PNG files: converts the 24-bit BMP files UIDRIVER saves, and
// the folder the test run leaves them in.
#pragma once

#include <filesystem>
#include <string>

// The artifacts folder of this run (--artifacts=, as the test command passes
// it), with sub appended; created when missing.
std::filesystem::path Artifacts(const std::string& sub = "");

// Writes the BMP as an uncompressed-deflate PNG; false when the BMP is not 24-bit.
bool ConvertBmpToPng(const std::string& bmpFile, const std::string& pngFile);
