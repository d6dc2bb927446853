// The secret store through libsecret (the desktop's Secret Service).
#pragma once

#include "secret_store.h"

#include <chrono>
#include <functional>
#include <memory>

// Schema "org.ostrel.ServerPassword", attributes "name" and "address", in the default
// keyring. Names, addresses and passwords are Windows-1252 texts, stored as UTF-8.
// Every failure of the service raises Exception "Der Passwortspeicher ist nicht
// erreichbar: <reason>"; a keyring that is missing or locked counts as such a failure
// (it would need a prompt, which is never opened), so "nothing stored" is only ever
// the answer of an unlocked keyring.
//
// Each call works on a thread of its own while the calling thread waits and runs idle
// between short slices (the console keeps its window painting there). A step of the
// service that gives no answer within callLimit is given up, and the call fails.
std::unique_ptr<SecretStore> CreateLibsecretStore(std::function<void()> idle = {},
                                                  std::chrono::milliseconds callLimit = std::chrono::seconds(3));
