/*
 * Keeps the setup password in the engine header as a libsodium password-hash string, with
 * libsodium loaded lazily through a table of bound functions. Setting hashes into the header's
 * 256-byte field and raises the flag. Checking verifies a hash through libsodium, or compares an
 * older plain Windows-1252 text directly; HashLegacyPassword turns the latter into a hash in
 * place. GetPasswordState and RestorePasswordState copy the field and flag out and back.
 */
#include "engine/password.h"

#include <sodium.h>

#include <cstring>
#include <string>

#include "engine/state.h"
#include "engine/text_field.h"
#include "engine/shared_library.h"

namespace {

static_assert(crypto_pwhash_STRBYTES <= sizeof(SetupHeader::password), "the hash must fit the password field");

// The functions of libsodium's that the password takes; the library is
// opened at the first password set or checked, not at the program's start.
struct SodiumTable {
  decltype(&sodium_init) init;
  decltype(&crypto_pwhash_str) pwhash_str;
  decltype(&crypto_pwhash_str_verify) pwhash_str_verify;
  decltype(&sodium_memzero) memzero;
};

void BindSodium(SharedLibrary& library, SodiumTable& sodium) {
  library.Bind(sodium.init, "sodium_init");
  library.Bind(sodium.pwhash_str, "crypto_pwhash_str");
  library.Bind(sodium.pwhash_str_verify, "crypto_pwhash_str_verify");
  library.Bind(sodium.memzero, "sodium_memzero");
}

// No password can be set without it, and a hashed one never matches.
const SodiumTable* Sodium() {
  static LazyLibrary<SodiumTable> library("libsodium.so.23", BindSodium,
                                          [](const SodiumTable& sodium) { return sodium.init() >= 0; });
  return library.GetOrSay("setup passwords cannot be set or checked");
}

// Argon2id with the interactive limits: a fraction of a second per check.
bool HashInto(std::string_view utf8, char (&field)[256]) {
  const SodiumTable* sodium = Sodium();
  char hash[crypto_pwhash_STRBYTES];
  if (!sodium ||
      sodium->pwhash_str(hash, utf8.data(), utf8.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                         crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return false;
  // Zeroing first leaves the hash NUL-terminated and wipes whatever the previous password left
  // after it.
  std::memset(field, 0, sizeof field);
  std::memcpy(field, hash, std::strlen(hash));
  // The stack copy of the hash is wiped once it is in the field.
  sodium->memzero(hash, sizeof hash);
  return true;
}

// Bounded by the field size, so a field filled to its end without a NUL still gives a view.
std::string_view FieldText(const char (&field)[256]) { return {field, strnlen(field, sizeof field)}; }

}  // namespace

bool IsPasswordSet() { return EngineState().header.passwordSet != 0; }

bool SetPassword(std::string_view text) {
  SetupHeader& h = EngineState().header;
  // On failure the header is left as it was, because HashInto writes the field only after hashing
  // succeeds.
  if (!HashInto(text, h.password)) return false;
  h.passwordSet = 1;
  return true;
}

void ClearPassword() {
  SetupHeader& h = EngineState().header;
  std::memset(h.password, 0, sizeof h.password);
  h.passwordSet = 0;
}

bool IsPasswordHash(const char (&field)[256]) {
  return FieldText(field).starts_with(crypto_pwhash_STRPREFIX);
}

bool PasswordMatches(const char (&field)[256], std::string_view text) {
  if (!IsPasswordHash(field)) {
    // An older file holds the text itself, in Windows-1252.
    return FieldText(field) == Utf8ToCp1252(text);
  }
  // Copied so the hash handed to libsodium is NUL-terminated even when the field is full.
  const std::string hash(FieldText(field));
  const SodiumTable* sodium = Sodium();
  return sodium && sodium->pwhash_str_verify(hash.c_str(), text.data(), text.size()) == 0;
}

bool CheckPassword(std::string_view text) { return PasswordMatches(EngineState().header.password, text); }

bool HashLegacyPassword(char (&field)[256]) {
  if (IsPasswordHash(field)) return true;
  const std::string utf8 = Cp1252ToUtf8(FieldText(field));
  return HashInto(utf8, field);
}

PasswordState GetPasswordState() {
  PasswordState state;
  std::memcpy(state.field, EngineState().header.password, sizeof state.field);
  state.set = EngineState().header.passwordSet;
  return state;
}

void RestorePasswordState(const PasswordState& state) {
  std::memcpy(EngineState().header.password, state.field, sizeof state.field);
  EngineState().header.passwordSet = state.set;
}
