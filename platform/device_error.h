// The device-error prompt: what the user is asked when a disk or the printer faults.
#pragma once

namespace kv {

enum class DiskCondition {
  kWriteProtected,   // "WRITE TO WRITE-PROTECTED DISK"
  kNotReady,         // "DEVICE NOT READY"
  kCrcError,         // "CRC DATA ERROR"
  kSectorNotFound,   // "SECTOR NOT FOUND"
  kGeneralFailure,   // "GENERAL FAILURE"
  kAllocationTable,  // "FILE ALLOCATION TABLE" / "MEMORY IMAGE CORRUPT"
  // "CATALOGUE IN USE", and "BY PROCESS 4242" when the process is known: another program holds
  // the catalogue (a reader that holds on, stopped with Ctrl-Z, say) while this one must write.
  kInUse,
};

struct DiskFault {
  char drive = 'C';
  bool writing = false;
  DiskCondition condition = DiskCondition::kGeneralFailure;
  long process = 0;  // kInUse: the process that holds the catalogue; 0 when it is not known
};

enum class PrinterCondition { kOffLine, kOutOfPaper };

enum class DeviceAction { kRetry, kIgnore };

// Asks the user what to do about a device fault. RETRY and IGNORE come back to the caller;
// ABORT ends the run: the implementation throws ProgramEnd with exit_status::kFatalStop, and the
// files are closed as the stack unwinds to main().
class DeviceErrors {
 public:
  virtual ~DeviceErrors() = default;
  // Offers RETRY and ABORT; returns kRetry.
  virtual DeviceAction disk_fault(const DiskFault& fault) = 0;
  // Offers RETRY, ABORT and IGNORE.
  virtual DeviceAction printer_fault(PrinterCondition condition) = 0;
};

}  // namespace kv
