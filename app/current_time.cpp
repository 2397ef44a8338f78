/*
 * Turns the DefaultClock's Unix milliseconds into a local TDateTime: whole seconds go through
 * localtime_r and the remainder becomes the millisecond part.
 */
#include "app/current_time.h"

#include <time.h>

#include <algorithm>
#include <cstdint>

#include "platform/rtl/clock.h"

namespace app {

rtl::TDateTime CurrentDateTime() {
  int64_t milliseconds = rtl::DefaultClock().UnixMilliseconds();
  int64_t seconds = milliseconds / 1000;
  int64_t millisecond = milliseconds % 1000;
  // Division truncates toward zero, so -1500 ms gives -1 s and -500 ms; adding 1000 and borrowing
  // a second makes that -2 s and 500 ms.
  if (millisecond < 0) {
    millisecond += 1000;
    --seconds;
  }
  time_t whole = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&whole, &local);
  rtl::TDateTime result = 0;
  rtl::TryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                         std::min(local.tm_sec, 59), static_cast<int32_t>(millisecond), result);
  return result;
}

}  // namespace app
