// Small text helpers and the server-list file routines.
#pragma once

#include "mytypes.h"
#include "secret_store.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The text with every blank (code 32) removed.
std::string RemoveSpaces(const std::string &s);

// Decimal text with one "." before the last three digits for values of 1000 or more.
std::string FormatThousands(std::int32_t value);

// Removes every character with a code of 32 or less from both ends.
std::string Trim(const std::string &s);

// a + b, held at the 32-bit limits instead of overflowing.
std::int32_t AddSaturated(std::int32_t a, std::int64_t b);

// Whole decimal number: optional sign, then at least one digit, nothing else, in the
// 32-bit signed range. No value on anything else.
std::optional<std::int32_t> ParseDecimal(const std::string &s);

// ParseDecimal, raising EConvertError "'%s' is not a valid integer value" on failure.
std::int32_t StrToInt(const std::string &s);

// The key under which the secret store keeps the entry's password.
SecretKey StoreKey(const TServerEntry &e);

// Server-list file: a 32-bit little-endian count, then per entry the 51 bytes of Name,
// the 26 bytes of Address, the HasPassword byte and, when that is not 0, the 21-byte
// Password field. The file written holds no password: the passwords go to the secret
// store (only those it does not hold already) and their fields are written with length 0.
// An entry without a password whose key is in keptInStore (its password is in the store
// but could not be read) is written as one with a password, so that a later load finds it.
std::vector<std::uint8_t> EncodeServerList(const std::vector<TServerEntry> &entries,
                                           const std::set<SecretKey> &keptInStore = {});
void SaveServerList(const std::string &fileName, const std::vector<TServerEntry> &entries,
                    SecretStore &store, const std::set<SecretKey> &keptInStore = {});

// More entries than any operator keeps: a list that claims more is refused unread.
constexpr std::int32_t MaxServerCount = 100000;

// Reads a list. The Password fields of length 0 are looked up in the store, all in one
// call; an entry for which the store holds nothing loads without a password. A store
// that cannot be used loads those entries without their passwords, puts its message
// into storeFailure and their keys into unread (when given); without a store they load
// without passwords. A file that breaks the format raises Exception naming the file and
// the fault (a count above MaxServerCount among them); nothing is returned then.
std::vector<TServerEntry> DecodeServerList(const std::vector<std::uint8_t> &bytes,
                                           const std::string &fileName, SecretStore *store,
                                           std::string *storeFailure = nullptr,
                                           std::set<SecretKey> *unread = nullptr);
// Reads fileName no further than its count announces, and only the count when that is
// above MaxServerCount. storeFailure: empty, or the message of a store that could not
// be used.
std::vector<TServerEntry> LoadServerList(const std::string &fileName, SecretStore &store,
                                         std::string &storeFailure, std::set<SecretKey> *unread = nullptr);

// Removes entry index; the caller guarantees 0 <= index < entries.size().
void DeleteServer(std::vector<TServerEntry> &entries, int index);
