// The path kind of printer: a file, or a device such as /dev/usb/lp0, appended to. What it has
// taken it keeps, so that a RETRY goes on from the first byte that did not arrive.
#include <fcntl.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/printer_channel.h"
#include "platform/printer_target.h"

namespace kv {
namespace {

class PathChannel final : public DescriptorChannel {
 public:
  PathChannel(const PrinterTarget& target, std::chrono::milliseconds timeout)
      : DescriptorChannel(timeout), path_(target.name), follow_links_(target.follow_links) {}

  int open() override;
  int close() override { return close_fd(); }
  void abandon() override { close_fd(); }

 private:
  const std::string path_;
  const bool follow_links_;
};

// Opened without waiting: a FIFO without a reader is ENXIO at once, a device is not waited on
// to come ready. Writes then wait for the target with poll. A default file in a directory that
// others may write to could be a symbolic link planted there: it is refused (ELOOP).
int PathChannel::open() {
  if (is_open()) return 0;
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (!follow_links_) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::open(path_.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  fd_ = fd;
  return 0;
}

}  // namespace

constinit const PrinterKind kPathPrinter = {
    .name = "path",
    .prefix = "",
    .replays_the_whole_job = false,
    .channel = [](const PrinterTarget& target,
                  std::chrono::milliseconds timeout) -> std::unique_ptr<PrinterChannel> {
      return std::make_unique<PathChannel>(target, timeout);
    },
};

}  // namespace kv
