#include "secret_store_libsecret.h"

#include "mytypes.h"

#include <libsecret/secret.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

// Windows-1252 0x80..0x9F; the five bytes the code page leaves undefined map to the
// control characters of the same number, so every byte survives the round trip.
constexpr char32_t kHighTable[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string toUtf8(const std::string &cp1252)
{
    std::string out;
    out.reserve(cp1252.size() * 2);
    for (unsigned char c : cp1252) {
        const char32_t u = (c >= 0x80 && c < 0xA0) ? kHighTable[c - 0x80] : c;
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

char toCp1252(char32_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<char>(u);
    for (int i = 0; i < 32; ++i)
        if (kHighTable[i] == u)
            return static_cast<char>(0x80 + i);
    return '?';
}

// Malformed sequences and characters outside the code page become '?'.
std::string fromUtf8(const std::string &utf8)
{
    std::string out;
    std::size_t i = 0;
    const std::size_t n = utf8.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        char32_t u = 0;
        if (b < 0x80) { u = b; }
        else if ((b & 0xE0) == 0xC0) { u = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { u = b & 0x0F; extra = 2; }
        else if ((b & 0xF8) == 0xF0) { u = b & 0x07; extra = 3; }
        else { out += '?'; ++i; continue; }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (static_cast<unsigned char>(utf8[j]) & 0xC0) != 0x80) { ok = false; break; }
            u = (u << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
        }
        out += ok ? toCp1252(u) : '?';
        i = ok ? j : i + 1;
    }
    return out;
}

[[noreturn]] void unreachable(const std::string &reasonCp1252)
{
    throw Exception("Der Passwortspeicher ist nicht erreichbar: " + reasonCp1252);
}

[[noreturn]] void unreachable(GError *err)
{
    const std::string reason = err && err->message ? fromUtf8(err->message) : "unbekannter Fehler";
    g_clear_error(&err);
    unreachable(reason);
}

const SecretSchema *schema()
{
    static const SecretSchema s = {
        "org.ostrel.ServerPassword",
        SECRET_SCHEMA_NONE,
        {
            {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"address", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

struct GObjectUnref {
    void operator()(gpointer p) const { if (p) g_object_unref(p); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct HashUnref {
    void operator()(GHashTable *t) const { if (t) g_hash_table_unref(t); }
};

struct ValueUnref {
    void operator()(SecretValue *v) const { if (v) secret_value_unref(v); }
};

class LibsecretStore final : public SecretStore {
public:
    void put(const std::string &name, const std::string &address,
             const std::string &password) override
    {
        GPtr<SecretCollection> collection = unlockedDefaultCollection();
        const std::string uName = toUtf8(name), uAddress = toUtf8(address);
        auto attrs = attributes(uName, uAddress);
        const std::string label = "Ostrel rcon-Passwort f\xC3\xBCr " + uName + " (" + uAddress + ")";
        std::unique_ptr<SecretValue, ValueUnref> value(
            secret_value_new(toUtf8(password).c_str(), -1, "text/plain"));
        GError *err = nullptr;
        // The collection is known to be unlocked, so creating the item needs no prompt.
        GPtr<SecretItem> item(secret_item_create_sync(collection.get(), schema(), attrs.get(),
                                                      label.c_str(), value.get(),
                                                      SECRET_ITEM_CREATE_REPLACE, nullptr, &err));
        if (!item)
            unreachable(err);
    }

    std::optional<std::string> get(const std::string &name, const std::string &address) override
    {
        GPtr<SecretCollection> collection = unlockedDefaultCollection();
        auto attrs = attributes(toUtf8(name), toUtf8(address));
        GError *err = nullptr;
        // No SECRET_SEARCH_UNLOCK: a locked item is never unlocked through a prompt.
        GList *found = secret_collection_search_sync(collection.get(), schema(), attrs.get(),
                                                     SECRET_SEARCH_LOAD_SECRETS, nullptr, &err);
        if (err)
            unreachable(err);
        std::optional<std::string> result;
        for (GList *l = found; l && !result; l = l->next) {
            auto *item = static_cast<SecretItem *>(l->data);
            std::unique_ptr<SecretValue, ValueUnref> value(secret_item_get_secret(item));
            if (value) {
                gsize len = 0;
                const gchar *bytes = secret_value_get(value.get(), &len);
                result = fromUtf8(std::string(bytes, len));
            }
        }
        g_list_free_full(found, g_object_unref);
        return result;
    }

private:
    static std::unique_ptr<GHashTable, HashUnref> attributes(const std::string &uName,
                                                             const std::string &uAddress)
    {
        std::unique_ptr<GHashTable, HashUnref> t(
            g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free));
        g_hash_table_insert(t.get(), const_cast<gchar *>("name"), g_strdup(uName.c_str()));
        g_hash_table_insert(t.get(), const_cast<gchar *>("address"), g_strdup(uAddress.c_str()));
        return t;
    }

    // A keyring that does not exist or is locked makes the service ask for a password in
    // a prompt window. That would block the console (and hang forever without a display),
    // and a search in a locked keyring finds nothing without an error, which would read as
    // "no password stored". Both count as a store that cannot be used.
    static GPtr<SecretCollection> unlockedDefaultCollection()
    {
        GError *err = nullptr;
        GPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &err));
        if (!service)
            unreachable(err);
        GPtr<SecretCollection> collection(secret_collection_for_alias_sync(
            service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &err));
        if (err)
            unreachable(err);
        if (!collection)
            unreachable("es gibt keinen Standard-Schl\xFC" "sselbund");
        if (secret_collection_get_locked(collection.get()))
            unreachable("der Schl\xFC" "sselbund ist gesperrt");
        return collection;
    }
};

}  // namespace

std::unique_ptr<SecretStore> CreateLibsecretStore()
{
    return std::make_unique<LibsecretStore>();
}
