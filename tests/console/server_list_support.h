// Small helpers for the tests of the server list, the selection and the options.
#pragma once

#include "main.h"

#include <QComboBox>

#include <cstdint>
#include <string>
#include <vector>

namespace consoletest {

inline TServerEntry serverEntry(const std::string &name, const std::string &address,
                                const std::string &password = std::string())
{
    TServerEntry e;
    e.Name = name;
    e.Address = address;
    if (!password.empty()) {
        e.HasPassword = 1;
        e.Password = password;
    }
    return e;
}

// The list as a loaded file would leave it: array, list view and combo, nothing selected.
inline void setServerList(Tfrm_main &f, std::vector<TServerEntry> entries)
{
    f.ServerEntries = std::move(entries);
    f.RebuildServerLists();
}

// The operator picks item i of the server combo.
inline void pickServer(Tfrm_main &f, int i)
{
    f.cb_servers->setCurrentIndex(i);
    emit f.cb_servers->activated(i);
}

inline const char *const kNoServer = "kein Server gew\xE4hlt";
inline const char *const kNoServerSelected = "Kein Server gew\xE4hlt!!!";

}  // namespace consoletest
