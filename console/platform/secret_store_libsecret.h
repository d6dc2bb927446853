// The secret store through libsecret (the desktop's Secret Service).
#pragma once

#include "secret_store.h"

#include <memory>

// Names and addresses are Windows-1252 texts; they are stored as UTF-8 attributes.
// Every failure of the service raises Exception with a message that says the password
// store cannot be reached and why.
std::unique_ptr<SecretStore> CreateLibsecretStore();
