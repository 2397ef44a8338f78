/*
 * Opens a named file through TFile and hands it over to THandleStream as an adopted FileHandle.
 * Open failures are rewrapped with the path and the system's text.
 */
#include "platform/rtl/file_stream.h"

#include <utility>

#include "platform/rtl/exception.h"
#include "platform/rtl/file_system.h"

namespace rtl {
namespace {

TFile OpenNamed(const std::string& path, uint16_t mode) {
  try {
    return TFile::Open(path, mode);
  } catch (const EOSError& error) {
    // For example: Cannot open file "/x/a.db". followed by the system's text for ENOENT.
    const std::string reason = "Cannot " + std::string(mode == fmCreate ? "create" : "open") + " file \"" +
                               path + "\". " + error.Message();
    if (mode == fmCreate) throw EFCreateError(reason);
    throw EFOpenError(reason);
  }
}

}  // namespace

TFileStream::TFileStream(const std::string& path, uint16_t mode) : TFileStream(OpenNamed(path, mode)) {}

TFileStream::TFileStream(TFile file) : THandleStream(AdoptFile(std::move(file))) {}

}  // namespace rtl
