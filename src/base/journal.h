// JOURNAL: every change an installation makes, written down before it is
// made, so that a cancelled, failed or killed installation can be undone in
// reverse order and the machine left as it was. One journal is open at a time;
// while none is, every call below returns at once.
//
// The journal is a text file, one record a line, fields separated by tabs:
//   D path                      a folder was created
//   F path                      a file was created where none was
//   R target backup             target was moved aside to backup (same folder)
//   S staged target attributes  staged is to replace target at the next restart;
//                               target's attributes (hex) before
//   K root view path            a registry key was created (the topmost new one)
//   V root view path name type hex   a value was written or deleted; type "-": it did not exist
//   X kind argument             a change undone by the handler given for kind
//   J folder                    the journal's own folder was created (the outermost
//                               new one; first record): removed after the journal
//   C                           committed: nothing is to be undone
// Records that keep old data (R, V with data, X) reach the disk before their
// change; the others reach the system at once (a killed process loses none)
// and the disk in batches.
#pragma once

#include <cstdint>

#include "base/strings.h"

namespace JOURNAL {

// Opens a new journal at path (its folder is created); false when it cannot
// be written, and the installation then goes on without one.
bool Begin(const STRING& path);
bool Active();
// The journal's file while one is open.
STRING Path();

// A folder about to be created; recorded only when nothing is there yet.
void FolderCreating(const char* path);
// A folder the caller has just made: nothing below it existed before, so
// what is created there is recorded without looking first. Full paths only
// (a relative one would move with the current folder).
void FolderCreated(const char* path);
// A file about to be created where nothing is.
void FileCreating(const char* path);
// A file about to be created under a name that must be free (a staged file,
// or a member's new file at its own name): false when something is there,
// else recorded. Below a folder this installation
// made the name is not looked up: whatever is there is the installation's.
bool StagedFileCreating(const char* path);
// A file about to be written at target: an existing one is moved aside to a
// backup beside it (recorded first), a missing one recorded as created, and
// so is any below a folder this installation made. False when an existing
// target could not be moved aside: it must not be replaced.
bool FileReplacing(const char* target);
// A file staged beside target that the system is about to put in target's
// place at the next restart, target (of these attributes) being in use.
// Undone by cancelling that, deleting staged and giving target its
// attributes back; a commit keeps the file and the replacement.
void ReplacingAtRestart(const char* staged, const char* target, uint32_t attributes);
// A change only the caller knows how to undo (a firewall exception, a stopped
// service): the handler registered for kind is called with argument.
void Custom(const char* kind, const STRING& argument);
using UNDO = bool (*)(const STRING& argument);
void OnUndo(const char* kind, UNDO undo);

// Registry changes, Windows only: root is a predefined key, view the
// KEY_WOW64_* flag the key is opened with.
void KeyCreating(uintptr_t root, uint32_t view, const char* path);
// A value about to be written or deleted.
void ValueWriting(uintptr_t root, uint32_t view, const char* path, const char* name);

// Ends the journal as it stands: the backups are deleted and the journal too.
bool Commit();
// Tells the progress of a rollback: done of total records.
using PROGRESS = void (*)(int done, int total, void* context);
// Undoes every change of the open journal in reverse order and deletes it;
// true when every record was undone.
bool RollBack(PROGRESS progress = nullptr, void* context = nullptr);
// A journal at path left by a run that ended before its commit: undone and
// deleted. False when there was none; a committed one is just deleted.
bool Recover(const STRING& path, PROGRESS progress = nullptr, void* context = nullptr);

// Records and their fields, for the platform parts.
namespace RECORD {
STRING Escape(const char* field);
STRING Unescape(const char* field, int length);
// Appends a line to the open journal; durable: on the disk before it returns.
void Write(const STRING& line, bool durable);
}  // namespace RECORD

}  // namespace JOURNAL
