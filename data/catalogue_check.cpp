#include "data/catalogue_check.h"

#include <algorithm>

#include "data/fatal_stop_lines.h"
#include "data/keyed_file.h"
#include "platform/counted.h"

namespace kv {
namespace {

std::string describe(const FileError& e, FileIo& io) {
  std::string text = e.path + ": ";
  auto lines = fatal_stop_lines(e, "", io);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    text += (i ? " / " : "") + lines[i];
  }
  if (!e.detail.empty()) text += " (" + e.detail + ")";
  return text;
}

std::vector<std::string> expected_entries(KeyedFile& file, size_t index) {
  std::vector<std::string> entries;
  KeyAttributes attributes = file.key(index).header().attributes;
  const KeyDeclaration& declared = file.declaration().keys[index];
  file.data().scan([&](uint32_t number, const std::vector<uint8_t>& record) {
    if (attributes.blanks_left_out && declared.is_blank(record)) return;
    entries.push_back(make_entry(declared.value(record), number));
  });
  std::sort(entries.begin(), entries.end());
  return entries;
}

void check_key(KeyedFile& file, size_t index, CheckReport& report) {
  const std::string name = file.declaration().keys[index].name + " (" + file.key_path(index) + ")";
  KeyFile& key = file.key(index);
  if (file.key_was_rebuilt(index)) {
    report.notes.push_back(name + ": out of date after an interrupted run, rebuilt");
  }
  std::vector<std::string> found;
  for (const auto& p : key.verify([&](const std::string& e) { found.push_back(e); })) {
    report.problems.push_back(name + ": " + p);
  }
  std::vector<std::string> expected = expected_entries(file, index);
  if (found != expected) {
    std::vector<std::string> missing, extra;
    std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(),
                        std::back_inserter(missing));
    std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    report.problems.push_back(name + ": " + counted(missing.size(), "entry", "entries") +
                              " missing, " + counted(extra.size(), "entry", "entries") +
                              " for no record");
  }
  if (!key.header().attributes.duplicates) {
    for (size_t i = 1; i < found.size(); ++i) {
      if (entry_key(found[i]) == entry_key(found[i - 1])) {
        report.problems.push_back(name + ": a value held twice in a key that refuses duplicates");
        break;
      }
    }
  }
}

void check_file(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                const FileDeclaration& declaration, CheckReport& report) {
  try {
    KeyedFile file(io, device_errors, directory, declaration);
    if (file.data().recovered()) {
      report.notes.push_back(declaration.name + ": recovered after an interrupted run");
    }
    uint32_t live = 0;
    file.data().scan([&](uint32_t, const std::vector<uint8_t>&) { ++live; });
    if (live != file.data().live()) {
      report.problems.push_back(declaration.name + ": header counts do not match the records");
    }
    if (declaration.keys.empty() && !file.data().is_live(1)) {
      report.problems.push_back(declaration.name + ": holds no record 1");
    }
    for (size_t k = 0; k < file.key_count(); ++k) {
      try {
        check_key(file, k, report);
      } catch (const FileError& e) {
        report.problems.push_back(describe(e, io));
      }
    }
    file.close(true);
  } catch (const FileError& e) {
    report.problems.push_back(describe(e, io));
  }
}

}  // namespace

CheckReport check_catalogue(FileIo& io, DeviceErrors& device_errors, const std::string& directory) {
  CheckReport report;
  check_file(io, device_errors, directory, album_file_declaration(), report);
  check_file(io, device_errors, directory, control_file_declaration(), report);
  return report;
}

CheckReport repair_catalogue(FileIo& io, DeviceErrors& device_errors,
                             const std::string& directory) {
  CheckReport repaired;
  const FileDeclaration& declaration = album_file_declaration();
  try {
    KeyedFile file(io, device_errors, directory, declaration);
    for (size_t k = 0; k < file.key_count(); ++k) {
      KeyAttributes attributes = declaration.keys[k].new_file_attributes;
      try {
        KeyFile old(io, device_errors, file.key_path(k));
        if (old.header().key_length == declaration.keys[k].length()) {
          attributes = old.header().attributes;
        }
      } catch (const FileError&) {
        // Missing or unreadable: made anew with the attributes of a new catalogue.
      }
      file.rebuild_key(k, attributes);
      repaired.notes.push_back(file.key_path(k) + ": rebuilt with " +
                               counted(file.data().live(), "record", "records"));
    }
    file.close(true);
  } catch (const FileError& e) {
    repaired.problems.push_back(describe(e, io));
    return repaired;
  }
  CheckReport report = check_catalogue(io, device_errors, directory);
  report.notes.insert(report.notes.begin(), repaired.notes.begin(), repaired.notes.end());
  return report;
}

}  // namespace kv
