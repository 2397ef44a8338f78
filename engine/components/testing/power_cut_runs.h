#pragma once
// Runs one operation again and again on copies of a file system, with a power loss at each of its
// file calls in turn, and hands each copy after the restart to a check.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/rtl/testing/test_file_system.h"

namespace qvx::testing {

// For every operation of counts (the calls a clean run made of it), cuts the power at each call,
// or at about write_samples calls spread over the run for writes, once with the unsynced changes
// dropped and once with them kept. run does the work on the copy; check looks at it afterwards.
inline void ForEachPowerCut(const rtl::TestFileSystem& base,
                            const std::map<rtl::FileOperation, int64_t>& counts, int64_t write_samples,
                            const std::function<void(rtl::TestFileSystem&)>& run,
                            const std::function<void(rtl::TestFileSystem&)>& check) {
  for (const auto& [operation, count] : counts) {
    const int64_t step =
        operation == rtl::FileOperation::Write ? std::max<int64_t>(1, count / write_samples) : 1;
    for (int64_t nth = 1; nth <= count; nth += step) {
      for (const rtl::CrashPolicy policy :
           {rtl::CrashPolicy::DropUnsynced(), rtl::CrashPolicy::KeepUnsynced()}) {
        SCOPED_TRACE("operation " + std::to_string(static_cast<int>(operation)) + ", call " +
                     std::to_string(nth) + ", unsynced changes " +
                     (policy.kept_writes == 0 ? "dropped" : "kept"));
        const std::unique_ptr<rtl::TestFileSystem> files = base.Clone();
        files->ResetCallCounts();
        files->InjectFault(operation, nth, rtl::FileFault::PowerLoss());
        run(*files);
        files->SimulateCrash(policy);
        check(*files);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace qvx::testing
