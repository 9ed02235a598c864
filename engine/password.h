#pragma once
// The setup password: the user's own text, never stored in the clear. The
// 256-byte field holds an Argon2id hash string; a field that is not one is
// a password from an older file, compared as Windows-1252 text and hashed
// at the next save.

#include <cstdint>
#include <string_view>

#include "engine/records.h"

bool IsPasswordSet();
// Stores the hash of the text and sets the flag; false when hashing failed.
bool SetPassword(std::string_view text);
void ClearPassword();
// The text matches the current setup's password.
bool CheckPassword(std::string_view text);
// The text matches a password field (of this or another setup's header).
bool PasswordMatches(const char (&field)[256], std::string_view text);
bool IsPasswordHash(const char (&field)[256]);
// The field and flag as they stand, to put back when a save that changed
// them failed.
struct PasswordState {
  char field[256];
  uint8_t set;
};
PasswordState GetPasswordState();
void RestorePasswordState(const PasswordState& state);
// A legacy text in the field is replaced by its hash; false when hashing failed.
bool HashLegacyPassword(char (&field)[256]);
