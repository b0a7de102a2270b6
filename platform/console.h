// The console the forms layer runs on: the display, the keyboard and the speaker. A terminal
// and the headless script driver both implement it, so every screen runs the same code in tests.
#pragma once

#include "platform/display.h"
#include "platform/program_end.h"  // a key read may end the run

namespace kv {

class Console {
 public:
  virtual ~Console() = default;

  Display& display() { return display_; }
  const Display& display() const { return display_; }

  // Brings the display up to date and waits for the next key (a code of platform/keys.h).
  virtual int read_key() = 0;

  // Brings the display up to date and waits until a key is available without taking it.
  virtual void wait_for_key() = 0;

  // Brings the display up to date without waiting; used before work that reads no key.
  virtual void present() = 0;

  virtual void beep() = 0;

  // The opening text's deliberate pause. Keys typed meanwhile are kept for the next read.
  virtual void opening_pause() = 0;

  // Drops the keys typed and not read yet: done by the device-error prompt once it is shown, so
  // that keys typed while the run waited are not taken for its answer. Everywhere else keys
  // typed ahead are kept, as scripts and scanners rely on it. Keys that no one types (a
  // script's) are never ahead of anything: the default keeps them.
  virtual void discard_typed_ahead() {}

 private:
  Display display_;
};

}  // namespace kv
