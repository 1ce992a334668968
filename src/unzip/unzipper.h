// UNZIPPER: the setup's view of one archive. Construction lists the members
// into the process-wide member table; Extract installs one member into a
// folder, keeping existing files the ProtectedFiles list names and asking
// before replacing the ones the AskOverwrite list names. One UNZIPPER at a
// time: the member table is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/stringarray.h"

#include "base/flags.h"
#include "base/strings.h"
#include "unzip/unzip.h"

namespace UNZIP {
class WRITERPOOL;
}

class UNZIPPER {
 public:
  // Lists are "|"-separated entries with further ";"-separated fields.
  UNZIPPER(const STRING& archive, const STRING& askOverwrite, const STRING& protectedFiles);
  // Waits for the files still being written.
  ~UNZIPPER();

  // The listing's status (0 when the archive was read completely).
  int Status() const { return ListStatus; }
  // How many members GetFirst and GetNext offer.
  size_t Members() const { return OfferedMembers; }
  // Sum of the uncompressed sizes of the members GetFirst and GetNext offer.
  uint64_t Total() const;

  // The first member's name into name ("" when there is none) and its size;
  // restarts the iteration. GetNext gives the following ones, "" after the last.
  // A name that the central directory holds more than once is offered once,
  // at its last entry; volume labels are not offered.
  uint64_t GetFirst(STRING& name);
  uint64_t GetNext(STRING& name);

  // Installs exactly the member called name below folder (created when
  // missing); of equal names, the last entry's. True when it was extracted
  // (its CRC checked; a warning about the archive as a whole does not count
  // against it) or left alone by the two lists;
  // ran, when given, receives 1 when the engine ran and 0 when it did not.
  // While an installation's journal is open and writer threads are set, new
  // files are written on by those threads after Extract returns; one of them that fails is extracted
  // again at the next Extract or Finish, before anything else, and when it
  // fails again that call returns false for it: FailedMember names the
  // member a false is about.
  bool Extract(const STRING& name, const STRING& folder, int* ran = nullptr);
  // Every file written: false as Extract, for a member written on that failed.
  bool Finish();
  const STRING& FailedMember() const { return Failed; }
  // Writer threads for the UNZIPPERs made after the call (0 to 4; 0: none).
  static void SetWriterThreads(int threads);
  // Whether the last Extract's member found its file in use: it waits beside
  // it and takes its place at the next restart.
  bool Scheduled() const { return LastScheduled; }

  // The overwrite question: text and title, true for Yes. The default shows
  // a Yes/No box on Windows and answers No elsewhere; tests set their own.
  typedef bool (*QUESTION)(const STRING& text, const STRING& title, void* context);
  static void SetQuestion(QUESTION question, void* context);

 private:
  STRING Archive;
  STRING AskOverwrite;
  STRING ProtectedFiles;
  size_t Position = 0;
  int ListStatus = 0;
  FLAGS Passed;  // per table slot: not offered by GetFirst/GetNext
  uint64_t Offered = 0;
  size_t OfferedMembers = 0;
  UNZIP::LISTEDEXTRACTOR Extractor;
  STRING KnownFolder{""};  // the destination found or made for the extractor's earlier members
  bool LastScheduled = false;
  std::unique_ptr<UNZIP::WRITERPOOL> Pool;
  STRINGARRAY Again;  // members written on that failed, to extract again, first first
  STRING Failed{""};

  bool ExtractHere(const STRING& name, const STRING& destination, bool pooled, int* ran);
  bool Settle(const STRING& destination, bool wait);

  bool IsProtected(const STRING& name, const STRING& target) const;
  bool MayOverwrite(const STRING& name, const STRING& target) const;
  const UNZIP::MEMBER* Find(const STRING& name) const;
};
