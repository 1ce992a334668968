// MS-DOS time stamps of archive members.
#include <ctime>

#include "unzip/volume.h"

namespace UNZIP {

// Unpacks the DOS date and time bit fields into a local calendar time and converts it with mktime.
int64_t DosTimeToUnix(uint16_t dosDate, uint16_t dosTime) {
  std::tm local = {};
  // The year field counts from 1980 and tm_year from 1900, so a field of 0 gives tm_year 80.
  local.tm_year = ((dosDate >> 9) & 0x7F) + 80;
  local.tm_mon = ((dosDate >> 5) & 0x0F) - 1;
  local.tm_mday = dosDate & 0x1F;
  local.tm_hour = (dosTime >> 11) & 0x1F;
  local.tm_min = (dosTime >> 5) & 0x3F;
  // DOS keeps seconds halved: a field of 29 means 58 seconds.
  local.tm_sec = (dosTime & 0x1F) * 2;
  local.tm_isdst = -1;
  return int64_t(std::mktime(&local));
}

}  // namespace UNZIP
