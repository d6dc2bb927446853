// The per-user secret store that keeps the remote-console passwords of the server
// list, one per entry, under a key made of the entry's Name and Address.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct SecretKey {
    std::string name, address;
    bool operator==(const SecretKey &) const = default;
    auto operator<=>(const SecretKey &) const = default;
};

// Each call opens the store once for all the keys it is given, not once per key.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The password under each key, in the order of keys; none where the store holds
    // nothing. Raises Exception when the store cannot be used.
    virtual std::vector<std::optional<std::string>> get(const std::vector<SecretKey> &keys) = 0;
    // Puts each password under its key, replacing what was there. Raises Exception when
    // the store cannot be used.
    virtual void put(const std::vector<std::pair<SecretKey, std::string>> &secrets) = 0;
};
