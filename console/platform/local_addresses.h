// The workstation's IPv4 addresses, as dotted texts.
#pragma once

#include <string>
#include <vector>

// The addresses of the interfaces that are up, in interface order; loopback is left out
// unless it is the only one. Raises Exception when the list cannot be obtained.
std::vector<std::string> LocalIPv4Addresses();
