// A printer that keeps what it is given, section by section, and a clock that tells a set time.
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/printer.h"

namespace kv::test {

class RecordingPrinter : public Printer {
 public:
  void open() override { ++opens; }
  void write(std::string_view section) override { sections.emplace_back(section); }
  void close() override { ++closes; }

  std::string stream() const {
    std::string all;
    for (const std::string& s : sections) all += s;
    return all;
  }

  int opens = 0;
  int closes = 0;
  std::vector<std::string> sections;
};

class SetClock : public Clock {
 public:
  SetClock(CalendarDate date, TimeOfDay time) : date_(date), time_(time) {}
  TimeOfDay time_of_day() override {
    calls += "time ";
    return time_;
  }
  CalendarDate today() override {
    calls += "date ";
    return date_;
  }
  std::string calls;

 private:
  CalendarDate date_;
  TimeOfDay time_;
};

}  // namespace kv::test
