// The album file shared between one writer and its readers: what a reader sees beside a run
// that has changed the catalogue, who is refused, and how long each side waits for the other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "data/album_reader.h"
#include "data/bulk_import.h"
#include "data/declarations.h"
#include "data/fatal_stop_lines.h"
#include "engine/file_sharing.h"
#include "platform/process_name.h"
#include "tests/support/catalogue_fixture.h"

namespace kv {
namespace {

using testing::album;
using testing::MemoryCatalogue;
using testing::RetryingDeviceErrors;

std::vector<std::string> names_read(FileIo& io) {
  RetryingDeviceErrors device;
  std::vector<std::string> names;
  read_albums(io, device, "", AlbumOrder::kName,
              [&](const AlbumRecord& a) { names.emplace_back(a.NAME.trimmed()); });
  return names;
}

bool noted(const CheckReport& report, const std::string& text) {
  for (const auto& note : report.notes) {
    if (note.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string this_process() {
  return process_name(getpid()) + " (process " + std::to_string(getpid()) + ")";
}

TEST(FileSharing, AReaderBesideTheWriterSeesEveryFinishedOperation) {
  MemoryCatalogue m;
  Catalogue& c = m.c();
  c.SET(KeyId::kNAMEKEY);
  m.add({album(1, "BRAVO"), album(2, "ALPHA"), album(3, "CHARLIE")});
  EXPECT_EQ(names_read(m.io), (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE"}));

  c.album.TAPENUM = 2;
  ASSERT_EQ(c.GET(DataFileId::kAlbum, KeyId::kTAPEKEY), 0);
  c.album.NAME.assign("DELTA");
  ASSERT_EQ(c.PUT(DataFileId::kAlbum), 0);
  EXPECT_EQ(names_read(m.io), (std::vector<std::string>{"BRAVO", "CHARLIE", "DELTA"}));
  c.album.TAPENUM = 1;
  ASSERT_EQ(c.GET(DataFileId::kAlbum, KeyId::kTAPEKEY), 0);
  ASSERT_EQ(c.DELETE(DataFileId::kAlbum), 0);
  EXPECT_EQ(names_read(m.io), (std::vector<std::string>{"CHARLIE", "DELTA"}));

  // A run still open is no interrupted one: check finds the catalogue sound and says who has it.
  RetryingDeviceErrors device;
  CheckReport report = check_catalogue(m.io, device, "");
  for (const auto& p : report.problems) ADD_FAILURE() << p;
  EXPECT_TRUE(noted(report, "KVTRACK.DAT: in use by " + this_process())) << report.notes.at(0);
  EXPECT_FALSE(noted(report, "next start"));

  c.close_all();
  report = check_catalogue(m.io, device, "");
  EXPECT_TRUE(report.ok());
  EXPECT_FALSE(noted(report, "in use"));
  EXPECT_EQ(names_read(m.io), (std::vector<std::string>{"CHARLIE", "DELTA"}));
}

TEST(FileSharing, ASecondWriterIsRefusedAndToldWhoHasTheCatalogue) {
  MemoryCatalogue m;
  m.c().SET(KeyId::kNAMEKEY);
  RetryingDeviceErrors device;
  const std::vector<std::pair<const char*, std::function<void()>>> writers = {
      {"import", [&] { AlbumImport import(m.io, device, ""); }},
      {"repair", [&] { repair_catalogue(m.io, device, ""); }},
  };
  for (const auto& [what, write] : writers) {
    try {
      write();
      ADD_FAILURE() << what << " was let in beside the program";
    } catch (const FileError& e) {
      EXPECT_EQ(e.fault, FileFault::kInUse) << what;
      EXPECT_EQ(e.detail, this_process()) << what;
    }
  }
  m.c().close_all();
  EXPECT_NO_THROW(AlbumImport(m.io, device, ""));
}

// A writer that holds the file without saying who it is (it took the writer's lock by other
// means): the stop, check and kvtrack-util name it in the catalogue's words.
TEST(FileSharing, AWriterThatDoesNotSayWhoItIsIsAnotherKivotrackProgram) {
  MemoryCatalogue m;
  m.catalogue.reset();
  RetryingDeviceErrors device;
  DiskFile other(m.io, device, album_file_declaration().name);
  other.open(OpenMode::kExisting, stage::kOpen);
  ASSERT_TRUE(other.try_lock(sharing_layout::kWriter, 1, RangeLock::kExclusive, stage::kOpen));
  try {
    AlbumImport import(m.io, device, "");
    ADD_FAILURE() << "a second writer was let in";
  } catch (const FileError& e) {
    EXPECT_EQ(e.fault, FileFault::kInUse);
    EXPECT_EQ(fatal_stop_lines(e, "", m.io).back(), "ANOTHER KIVOTRACK PROGRAM");
  }
  const CheckReport report = check_catalogue(m.io, device, "");
  EXPECT_TRUE(noted(report, "KVTRACK.DAT: in use by another KIVOTRACK program; checked"))
      << (report.notes.empty() ? "" : report.notes.front());
}

// A writer in the middle of an operation keeps a reader waiting, up to a few seconds; then the
// reader gives up and says so.
TEST(FileSharing, AReaderWaitsForAWriteThenCallsTheCatalogueBusy) {
  MemoryCatalogue m;
  m.c().SET(KeyId::kNAMEKEY);
  m.add({album(1, "ALPHA")});
  RetryingDeviceErrors device;
  const FileDeclaration& declared = album_file_declaration();
  m.catalogue.reset();  // the program's run ends; a writer of this test's own takes its place
  DataFile writer(m.io, device, declared.name, declared.data_shape(), declared.set_aside_name);
  {
    ReadersHeldOut writing(writer, "");
    try {
      names_read(m.io);
      ADD_FAILURE() << "read in the middle of a write";
    } catch (const FileError& e) {
      EXPECT_EQ(e.fault, FileFault::kBusy);
      EXPECT_EQ(e.detail, this_process());
    }
  }
  EXPECT_EQ(names_read(m.io), std::vector<std::string>{"ALPHA"});
}

// A reader that holds on (stopped with Ctrl-Z, say) is put to the user as the catalogue in use,
// by the reader's process: RETRY waits again, and the operation goes through once the reader has
// let go.
TEST(FileSharing, AReaderThatHoldsOnIsPutToTheUserAsTheCatalogueInUse) {
  MemoryCatalogue m;
  Catalogue& c = m.c();
  c.SET(KeyId::kNAMEKEY);
  const FileDeclaration& declared = album_file_declaration();
  RetryingDeviceErrors quiet;
  auto reader = std::make_unique<DataFile>(m.io, quiet, declared.name, declared.data_shape(),
                                           declared.set_aside_name, DataOpen::kReadOnly);
  RetryingDeviceErrors let_go;  // lets go of the reader when the prompt comes
  let_go.at_disk_fault = [&](const DiskFault&) { reader.reset(); };
  testing::RecordingFatalStop fatal;
  Catalogue writer(m.io, "", fatal, let_go);
  m.catalogue.reset();
  ASSERT_EQ(writer.SET(KeyId::kNAMEKEY), 0);
  writer.album = album(1, "ALPHA");
  EXPECT_EQ(writer.ADD(DataFileId::kAlbum), 0);
  ASSERT_EQ(let_go.faults.size(), 1u);
  EXPECT_EQ(let_go.faults[0].condition, DiskCondition::kInUse);
  EXPECT_EQ(let_go.faults[0].process, getpid());  // the reader says who it is
  EXPECT_TRUE(let_go.faults[0].writing);
  writer.close_all();
  EXPECT_EQ(names_read(m.io), std::vector<std::string>{"ALPHA"});
}

}  // namespace
}  // namespace kv
