// The installation as one step: its journal (see base/journal.h) is begun
// when the copy starts, committed when the finish page is reached, and
// otherwise rolled back; a journal left by a killed run of the same product
// is rolled back by the next run, installation or removal.
#pragma once

#include "base/strings.h"

class PROGRESSBAR;

namespace SETUP {

// Where the journals are kept, and the journal of the product with this
// uninstall key. The folder is made so that only the system and the
// Administrators may change it; a journal is acted on only from such a folder.
STRING JournalFolder();
STRING JournalPath(const STRING& iniKey);
// A journal an ended run of the product left uncommitted: undone. True when there was one.
bool RecoverInterruptedInstallation(const STRING& iniKey);
// The journal of this installation; a second call keeps the one begun.
void BeginInstallation();
void CommitInstallation();
// Undoes what this installation changed; false when a change could not be
// undone. bar, when given, shows the progress.
bool RollBackInstallation(PROGRESSBAR* bar = nullptr);

}  // namespace SETUP
