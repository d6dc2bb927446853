#include "secret_store_libsecret.h"

#include "cp1252.h"
#include "mytypes.h"

#include <libsecret/secret.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

[[noreturn]] void unreachable(const std::string &reasonCp1252)
{
    throw Exception("Der Passwortspeicher ist nicht erreichbar: " + reasonCp1252);
}

[[noreturn]] void unreachable(GError *err)
{
    const std::string reason = err && err->message ? Utf8ToCp1252(err->message) : "unbekannter Fehler";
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
        const std::string uName = Cp1252ToUtf8(name), uAddress = Cp1252ToUtf8(address);
        auto attrs = attributes(uName, uAddress);
        const std::string label = "Ostrel rcon-Passwort f\xC3\xBCr " + uName + " (" + uAddress + ")";
        std::unique_ptr<SecretValue, ValueUnref> value(
            secret_value_new(Cp1252ToUtf8(password).c_str(), -1, "text/plain"));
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
        auto attrs = attributes(Cp1252ToUtf8(name), Cp1252ToUtf8(address));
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
                result = Utf8ToCp1252(std::string(bytes, len));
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
