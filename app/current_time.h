#pragma once
// "Now" for the program: the local date and time of rtl's DefaultClock, so that a test that
// installs a FakeClock fixes the date the pages show.

#include "platform/rtl/date_time.h"

namespace app {

rtl::TDateTime CurrentDateTime();

}  // namespace app
