/*
 * Decodes any bytes up to 64 KiB as a server list with a stub secret store, then checks the list's
 * size bound and that encoding and decoding again keeps every entry's name and address in order.
 */
#include "fuzz_support.h"
#include "secret_store.h"
#include "stdfuncs.h"

#include <vector>

namespace {

// A store that knows a password for every other key.
class FuzzStore : public SecretStore {
public:
    // Writes are ignored, so each lookup gives the same answer.
    void put(const std::vector<std::pair<SecretKey, std::string>> &) override {}
    std::vector<std::optional<std::string>> get(const std::vector<SecretKey> &keys) override
    {
        std::vector<std::optional<std::string>> out;
        for (const SecretKey &k : keys)
            out.push_back(k.name.size() % 2 ? std::optional<std::string>("from the store") : std::nullopt);
        return out;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const std::vector<std::uint8_t> bytes(data, data + size);
    FuzzStore store;
    // An Exception rejects the input and is no finding; any other type escapes.
    try {
        const std::vector<TServerEntry> entries = DecodeServerList(bytes, "fuzz.orq", &store);
        // Each entry takes at least 78 input bytes: three entries need 234.
        FUZZ_CHECK(entries.size() * 78 <= size);
        // What the console writes back reads again as the same list, passwords aside.
        const std::vector<std::uint8_t> again = EncodeServerList(entries);
        // No store here, so the reread rests on the encoded bytes alone.
        const std::vector<TServerEntry> reread = DecodeServerList(again, "again.orq", nullptr);
        FUZZ_CHECK(reread.size() == entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            FUZZ_CHECK(reread[i].Name == entries[i].Name && reread[i].Address == entries[i].Address);
    } catch (const Exception &) {
    }
    return 0;
}
