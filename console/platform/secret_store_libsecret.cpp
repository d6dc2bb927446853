#include "secret_store_libsecret.h"

#include "cp1252.h"
#include "mytypes.h"

#include <libsecret/secret.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void unreachable(const std::string &reasonCp1252)
{
    throw Exception("Der Passwortspeicher ist nicht erreichbar: " + reasonCp1252);
}

std::string noAnswerWithin(std::chrono::milliseconds limit)
{
    return "keine Antwort innerhalb von " + std::to_string(limit.count() / 1000) + " s";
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
using Attributes = std::unique_ptr<GHashTable, HashUnref>;

struct ValueUnref {
    void operator()(SecretValue *v) const { if (v) secret_value_unref(v); }
};

// One call's work with the service, on its own thread. Every step marks when it began,
// so that the waiting thread can cancel a step that takes too long.
class Job {
public:
    explicit Job(std::chrono::milliseconds callLimit) : m_limit(callLimit), m_cancel(g_cancellable_new()) {}
    ~Job() { g_object_unref(m_cancel); }

    GCancellable *cancellable() { return m_cancel; }
    void stepBegins() { m_stepStart.store(Clock::now().time_since_epoch().count()); }

    [[noreturn]] void fail(GError *err)
    {
        std::string reason;
        if (m_timedOut.load())
            reason = noAnswerWithin(m_limit);
        else if (err && err->message)
            reason = Utf8ToCp1252(err->message);
        else
            reason = "unbekannter Fehler";
        g_clear_error(&err);
        unreachable(reason);
    }

    // The collection the passwords live in, unlocked. A keyring that does not exist or
    // is locked makes the service ask for a password in a prompt window. That would block
    // the console (and hang forever without a display), and a search in a locked keyring
    // finds nothing without an error, which would read as "no password stored". Both
    // count as a store that cannot be used.
    GPtr<SecretCollection> unlockedDefaultCollection()
    {
        GError *err = nullptr;
        stepBegins();
        GPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, m_cancel, &err));
        if (!service)
            fail(err);
        stepBegins();
        GPtr<SecretCollection> collection(secret_collection_for_alias_sync(
            service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, m_cancel, &err));
        if (err)
            fail(err);
        if (!collection)
            unreachable("es gibt keinen Standard-Schl\xFC" "sselbund");
        if (secret_collection_get_locked(collection.get()))
            unreachable("der Schl\xFC" "sselbund ist gesperrt");
        return collection;
    }

    // Every password of the schema in the collection, by its key: one search that loads
    // all their secrets at once.
    std::map<SecretKey, std::string> all(SecretCollection *collection)
    {
        Attributes none(g_hash_table_new(g_str_hash, g_str_equal));
        GError *err = nullptr;
        stepBegins();
        // No SECRET_SEARCH_UNLOCK: a locked item is never unlocked through a prompt.
        GList *found = secret_collection_search_sync(
            collection, schema(), none.get(),
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), m_cancel, &err);
        if (err)
            fail(err);
        std::map<SecretKey, std::string> out;
        for (GList *l = found; l; l = l->next) {
            auto *item = static_cast<SecretItem *>(l->data);
            Attributes attrs(secret_item_get_attributes(item));
            const auto *name = static_cast<const gchar *>(g_hash_table_lookup(attrs.get(), "name"));
            const auto *address = static_cast<const gchar *>(g_hash_table_lookup(attrs.get(), "address"));
            std::unique_ptr<SecretValue, ValueUnref> value(secret_item_get_secret(item));
            if (!name || !address || !value)
                continue;
            gsize len = 0;
            const gchar *bytes = secret_value_get(value.get(), &len);
            out.emplace(SecretKey{Utf8ToCp1252(name), Utf8ToCp1252(address)}, Utf8ToCp1252(std::string(bytes, len)));
        }
        g_list_free_full(found, g_object_unref);
        return out;
    }

    void put(SecretCollection *collection, const SecretKey &key, const std::string &password)
    {
        const std::string uName = Cp1252ToUtf8(key.name), uAddress = Cp1252ToUtf8(key.address);
        Attributes attrs(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free));
        g_hash_table_insert(attrs.get(), const_cast<gchar *>("name"), g_strdup(uName.c_str()));
        g_hash_table_insert(attrs.get(), const_cast<gchar *>("address"), g_strdup(uAddress.c_str()));
        const std::string label = "Ostrel rcon-Passwort f\xC3\xBCr " + uName + " (" + uAddress + ")";
        std::unique_ptr<SecretValue, ValueUnref> value(
            secret_value_new(Cp1252ToUtf8(password).c_str(), -1, "text/plain"));
        GError *err = nullptr;
        stepBegins();
        // The collection is known to be unlocked, so creating the item needs no prompt.
        GPtr<SecretItem> item(secret_item_create_sync(collection, schema(), attrs.get(), label.c_str(),
                                                      value.get(), SECRET_ITEM_CREATE_REPLACE, m_cancel, &err));
        if (!item)
            fail(err);
    }

    // Runs work on a thread of its own and waits for it, running idle between slices.
    // A step that outlasts the limit is cancelled; a thread that still does not end
    // soon after is left to end on its own, and the call fails.
    template <class Work>
    static void run(std::chrono::milliseconds limit, const std::function<void()> &idle, Work work)
    {
        auto job = std::make_shared<Job>(limit);
        std::thread worker([job, work = std::move(work)]() mutable {
            std::exception_ptr failure;
            try {
                work(*job);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(job->m_mutex);
            job->m_failure = failure;
            job->m_done = true;
            job->m_doneCv.notify_all();
        });
        Clock::time_point givenUpAt{};
        for (;;) {
            {
                std::unique_lock lock(job->m_mutex);
                if (job->m_doneCv.wait_for(lock, std::chrono::milliseconds(10), [&] { return job->m_done; }))
                    break;
            }
            const Clock::time_point now = Clock::now();
            if (givenUpAt == Clock::time_point{}) {
                const Clock::time_point stepStart{Clock::duration(job->m_stepStart.load())};
                if (now - stepStart > limit) {
                    job->m_timedOut = true;
                    g_cancellable_cancel(job->m_cancel);
                    givenUpAt = now;
                }
            } else if (now - givenUpAt > std::chrono::seconds(1)) {
                worker.detach();
                unreachable(noAnswerWithin(limit));
            }
            if (idle)
                idle();
        }
        worker.join();
        if (job->m_failure)
            std::rethrow_exception(job->m_failure);
    }

private:
    const std::chrono::milliseconds m_limit;
    GCancellable *m_cancel;
    std::atomic<Clock::rep> m_stepStart{Clock::now().time_since_epoch().count()};
    std::atomic<bool> m_timedOut{false};
    std::mutex m_mutex;
    std::condition_variable m_doneCv;
    bool m_done = false;
    std::exception_ptr m_failure;
};

class LibsecretStore final : public SecretStore {
public:
    LibsecretStore(std::function<void()> idle, std::chrono::milliseconds callLimit)
        : m_idle(std::move(idle)), m_limit(callLimit) {}

    // The work gets copies and shares its result: a thread given up on may outlive the call.
    std::vector<std::optional<std::string>> get(const std::vector<SecretKey> &keys) override
    {
        auto result = std::make_shared<std::vector<std::optional<std::string>>>(keys.size());
        Job::run(m_limit, m_idle, [keys, result](Job &job) {
            GPtr<SecretCollection> collection = job.unlockedDefaultCollection();
            const std::map<SecretKey, std::string> stored = job.all(collection.get());
            for (std::size_t i = 0; i < keys.size(); ++i)
                if (const auto it = stored.find(keys[i]); it != stored.end())
                    (*result)[i] = it->second;
        });
        return *result;
    }

    void put(const std::vector<std::pair<SecretKey, std::string>> &secrets) override
    {
        Job::run(m_limit, m_idle, [secrets](Job &job) {
            GPtr<SecretCollection> collection = job.unlockedDefaultCollection();
            for (const auto &[key, password] : secrets)
                job.put(collection.get(), key, password);
        });
    }

private:
    std::function<void()> m_idle;
    std::chrono::milliseconds m_limit;
};

}  // namespace

std::unique_ptr<SecretStore> CreateLibsecretStore(std::function<void()> idle, std::chrono::milliseconds callLimit)
{
    return std::make_unique<LibsecretStore>(std::move(idle), callLimit);
}
