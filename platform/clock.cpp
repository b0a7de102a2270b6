/*
 * Reads the local time afresh on each call, so two calls may straddle midnight.
 */
#include "platform/clock.h"

#include <ctime>

namespace kv {
namespace {

std::tm local_now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

}  // namespace

TimeOfDay SystemClock::time_of_day() {
  std::tm tm = local_now();
  return {tm.tm_hour, tm.tm_min};
}

CalendarDate SystemClock::today() {
  std::tm tm = local_now();
  // tm counts years from 1900 and months from 0.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

}  // namespace kv
