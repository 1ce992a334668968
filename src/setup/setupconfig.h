// SetupConfig: the product's settings from setup.cfg, one process-wide key
// table, after language variants and continuation keys were applied; and
// the readings of its values (text, integer, number, list, record).
#pragma once


#include "base/stringarray.h"
#include "base/strings.h"

HASH& SetupConfig();

// Loads path (setup.cfg in the application folder) into SetupConfig.
bool LoadSetupConfig(const char* path = "setup.cfg");

// Keys ending in the language suffix replace their plain key, other dotted
// keys are dropped; then Key_0 ... Key_11 are appended to Key.
void ApplyLanguageAndContinuations(HASH& table, const STRING& suffix);

namespace CONFIG {

// A key's value, or its default when it is missing or has no value.
STRING Text(HASH& table, const char* key);
inline STRING Text(const char* key) { return Text(SetupConfig(), key); }
int Integer(HASH& table, const char* key);
inline int Integer(const char* key) { return Integer(SetupConfig(), key); }
double Number(HASH& table, const char* key);
inline double Number(const char* key) { return Number(SetupConfig(), key); }
// The non-empty "|"-separated items of a key.
STRINGARRAY List(HASH& table, const char* key);
inline STRINGARRAY List(const char* key) { return List(SetupConfig(), key); }
// Whether the key is in the table at all (some keys act by their presence).
bool Present(HASH& table, const char* key);

// The forms themselves.
int IntegerOf(const STRING& text);
double NumberOf(const STRING& text);
STRINGARRAY ItemsOf(const STRING& text);
// An item without the blanks and tabs at its ends.
STRING Trimmed(const STRING& text);
// Field index of a ";"-separated record; "" when missing.
STRING Field(const STRING& record, int index);

}  // namespace CONFIG
