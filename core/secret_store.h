// The per-user secret store that keeps the remote-console passwords of the server
// list, one per entry, under a key made of the entry's Name and Address.
#pragma once

#include <optional>
#include <string>

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Puts the password under the key (name, address), replacing what was there.
    // Raises Exception when the store cannot be used.
    virtual void put(const std::string &name, const std::string &address,
                     const std::string &password) = 0;
    // The password under the key, or none when the store holds nothing for it.
    // Raises Exception when the store cannot be used.
    virtual std::optional<std::string> get(const std::string &name, const std::string &address) = 0;
};
