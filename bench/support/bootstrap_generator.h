#pragma once

// A generated bootstrap-like document of about the requested size: users, notifications, tasks,
// customers, files and service groups with Chinese texts, numbers and nested objects.

#include <string>

namespace taliro::bench {

std::string generateBootstrapJson(std::size_t targetBytes);

}  // namespace taliro::bench
