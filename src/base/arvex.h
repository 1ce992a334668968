// Logging and assertions: the trace log every class writes to, and Assert.
#pragma once

#include <cstdint>

class MUTEXSEM;
class STRING;

// Trace lines: "CLASS::Method text\n". Both return at once when logging is off.
bool Logit(const char* format, ...);
bool LogitAt(int level, const char* format = nullptr, ...);

// Interprets one program argument; true when it was a logging option.
bool LogitOption(const char* argument);

// Ctrl+Shift+F5..F8 switch logging at run time; called by the window procedures.
bool LogitHotKey(int virtualKey, bool ctrlDown, bool shiftDown);

// The filter word: bits 0-3 verbosity, bits 4-31 categories.
uint32_t LogitGetLevel();
// Replaces the level word (the options only add bits to it).
void LogitSetLevel(uint32_t level);
bool LogitIsOpen();
const char* LogitFileName();
// The lock that every line, and every opening and closing of the log, holds
// while it works; a thread may hold it to keep its lines together. Made once
// and never destroyed.
MUTEXSEM& LogitLock();

// The options that carry this process's logging on to a program it starts:
// the log file by its full name (a relative one as the system resolved it
// when it was opened), appended to, the level and the debugger output; empty
// when nothing is logged. The log file is closed so that the other program
// can open it; LogitTakeBack appends to it again once that program has ended.
STRING LogitHandOver();
void LogitTakeBack();

// Reports a broken assumption when condition is false; true when the program continues.
bool Assert(bool condition, const char* conditionText, const char* sourceFile, int line,
            const char* information = nullptr, bool quiet = false);

// Quiet assertions show no message box (the "/NOASSERT" option toggles them).
bool AssertIsQuiet();
void AssertSetQuiet(bool quiet);

// Whether failed assertions are appended to assert.log (on by default; fuzzing turns it off).
void AssertSetLogFile(bool enabled);

// How many assertions have failed in this process, and the details of the last one.
int AssertFailureCount();
const char* AssertLastDetails();

#define ARVEXASSERT(cond, text) Assert((cond), (text), __FILE__, __LINE__, nullptr)
#define ARVEXASSERTINFO(cond, text, info) Assert((cond), (text), __FILE__, __LINE__, (info))
