/*
 * Derives the weekday from the date fields alone, and reads the system's local time into a
 * DateTime.
 */
#include "base/clock.h"

#include <ctime>

namespace base {

int weekday(const DateTime& d) {
  // Sakamoto's method.
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int y = d.year - (d.month < 3 ? 1 : 0);
  // For 2025-12-25: 2025+506-20+5+4+25 = 2545, and 2545 % 7 = 4, Thursday.
  return (y + y / 4 - y / 100 + y / 400 + t[d.month - 1] + d.day) % 7;
}

const char* weekdayName(const DateTime& d) {
  static const char* names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  return names[weekday(d)];
}

DateTime SystemClock::now() const {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace base
