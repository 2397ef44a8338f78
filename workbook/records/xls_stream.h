#pragma once
// TXLSStream: the output channel of the workbook writer. It opens the target (a plain file or a
// caller's stream below Excel 5, else a new compound document with one workbook stream, saved
// to a file or into a caller's stream), takes bytes, seeks back to patch what it wrote and reads
// it again. Records reach it through the one record writer (record_writer.h), which encodes
// them and hands them over in blocks.
//
// Every output to a file is built in memory and written out by Close - the compound document and
// the plain file of an older version alike - by replacing the file only when the whole output
// is written, so a failed write leaves no file and never destroys the user's previous one. An
// output that is dropped (Abandon, or destruction without Close) writes nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/stream.h"
#include "workbook/common/excel_types.h"
#include "workbook/common/md5_digest.h"
#include "workbook/common/rc4_cipher.h"

namespace compound_file {
class TCompoundDocument;
}
namespace rtl {
class TMemoryStream;
}

namespace workbook {

class TExtraObjects;

class TXLSStream {
 public:
  TXLSStream();
  ~TXLSStream();
  TXLSStream(const TXLSStream&) = delete;
  TXLSStream& operator=(const TXLSStream&) = delete;

  // The caller's stream to write into instead of a file (never owned); nullptr for a file.
  void SetTargetStream(rtl::TStream* stream) { target_stream_ = stream; }
  rtl::TStream* TargetStream() const { return target_stream_; }
  // Streams a new compound document receives beside the workbook stream (not owned).
  void SetExtraObjects(const TExtraObjects* extra_objects) { extra_objects_ = extra_objects; }
  void SetPreserveMacros(bool preserve) { preserve_macros_ = preserve; }
  bool PreserveMacros() const { return preserve_macros_; }

  // Closes whatever is open, then opens the output for the version: below xvExcel50 a plain
  // output (the target stream, else a file that Close puts in place), else a compound
  // document with the stream "Book" (xvExcel50) or "Workbook" (xvExcel97). Raises "Filename is
  // missing" for an output to a file without a file name.
  void OpenWrite(const std::u16string& file_name, TExcelVersion version);
  // Finishes the output: saves the compound document (to the file or the target stream) or the
  // plain file and releases everything; the caller's stream stays open, positioned after what
  // was written. Everything is released also when saving fails.
  void Close();
  // Releases the output without saving a compound document.
  void Abandon() noexcept;
  bool IsOpen() const { return output_ != nullptr; }

  // Size hint for the workbook stream of a compound document: memory for about that many bytes
  // is taken at once instead of growing the stream step by step. No effect on a plain output.
  void ReserveOutput(int64_t bytes);

  // The largest record body of the opened version before CONTINUE records: 8224 or 2080.
  int32_t MaxRecordData() const { return max_record_data_; }

  // Bytes straight to the output; raises rtl::EWriteError when the output takes fewer.
  int32_t WriteRaw(const void* buffer, int32_t count);

  // origin 0 from the beginning, 1 from the current position, 2 from the end; another origin
  // moves nothing and returns 0.
  int64_t Seek(int64_t offset, uint16_t origin);
  int64_t GetPosition() { return Seek(0, 1); }

  // Reading back what was written (patching, checks).
  int32_t Read(void* buffer, int32_t count);
  int32_t ReadPlain(void* buffer, int32_t count) { return Read(buffer, count); }
  // Raises rtl::EReadError when fewer than 4 bytes are left.
  void ReadHeader(uint16_t& id, uint16_t& length);
  // The id of the record at the current position, which stays where it was; 0 when fewer than
  // 4 bytes are left.
  uint16_t PeekRecordId();

  // Kept storages would be copied here; the compound documents of this system have streams
  // only, and the list holds none.
  void WriteExtraStorages() {}

  // The write password (stream_encryption.cpp). The RC4 scheme of the published format: the
  // document key is derived from the password and the salt of FILEPASS, and every 1024-byte
  // block of the workbook stream has its own RC4 key, so each byte is enciphered by its stream
  // position.
  //
  // Reads FILEPASS back (it must follow the first record; else "Record FILEPASS missing"),
  // derives the key and enciphers every record body after it in place: record headers, BOF
  // records and the sheet offsets of BOUNDSHEET stay plain. Runs after the last record is on the
  // stream and before Close.
  void InitEncryption(std::u16string_view password);
  // The same enciphering while the stream is written: derives the key from the FILEPASS body
  // just written, and from then on the record writer hands every block of whole records to
  // EncipherRecords on its way to the stream. Records that end by cipher_from (the first
  // record and FILEPASS) stay plain. OpenWrite and Close end it.
  void StartEncryption(const uint8_t* file_pass_body, std::u16string_view password, int64_t cipher_from);
  bool Encrypting() const { return encrypting_; }
  // Enciphers in place the bodies of the whole records in records[0, count), which lie at stream
  // position `position` on, by the rules above. The blocks must come in stream order.
  void EncipherRecords(uint8_t* records, size_t count, int64_t position);
  // The document key from a FILEPASS body (salt at offset 6) and the password; loads block 0.
  void DeriveKey(const uint8_t* file_pass_body, std::u16string_view password);
  // XORs the count bytes that end at the current stream position with their keystream.
  void CipherBuffer(uint8_t* buffer, int32_t count);
  // Moves the keystream over count plain bytes at position.
  void SkipCipherBytes(int64_t position, int32_t count);

 private:
  rtl::TStream& Output();
  // CipherBuffer for bytes that start at position.
  void CipherAt(int64_t position, uint8_t* buffer, int32_t count);

  rtl::TStream* target_stream_ = nullptr;
  const TExtraObjects* extra_objects_ = nullptr;
  std::unique_ptr<compound_file::TCompoundDocument> document_;
  // The plain file of an older version, built in memory until Close puts it in place.
  std::unique_ptr<rtl::TMemoryStream> plain_file_;
  std::string document_path_;  // empty when the output goes into the target stream
  rtl::TStream* output_ = nullptr;
  int32_t max_record_data_ = kMaxRecordDataBiff8;
  bool preserve_macros_ = false;

  TMD5Context document_key_;
  TRC4State rc4_;
  uint32_t loaded_block_ = 0;
  bool encrypting_ = false;
  int64_t cipher_from_ = 0;
  std::vector<uint8_t> keystream_;
};

// The length of a write password that the key derivation takes: 1 to 15 characters.
inline constexpr size_t kMaxWritePasswordLength = 15;

// Derives the document key of password and salt into document_key (its digest is the key).
void DeriveDocumentKey(std::u16string_view password, const uint8_t salt[16], TMD5Context& document_key);
// Loads the RC4 key of one 1024-byte block of the workbook stream.
void MakeBlockKey(uint32_t block, const TMD5Context& document_key, TRC4State& rc4);
// The 54-byte FILEPASS body: type 1, version 1.1, the salt, and the verifier and its MD5
// enciphered with the keystream of block 0.
void MakeFilePassBody(std::u16string_view password, const uint8_t salt[16], const uint8_t verifier[16],
                      uint8_t body[54]);

}  // namespace workbook
