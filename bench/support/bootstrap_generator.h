#pragma once

// Generated bootstrap documents of about the requested size, for benchmarks.

#include <string>

namespace taliro::bench {

// A bootstrap-like document: users, notifications, tasks, customers, files and service groups
// with Chinese texts, numbers and nested objects (no tenant rights; for parser and decoder runs).
std::string generateBootstrapJson(std::size_t targetBytes);

// A complete workspace document in the shape the platform serves and the platform simulator
// accepts: tenant settings, authorised modules, workspace rights and identity, the current user
// ("u-admin", the simulator's demo account, named as the signed-in "user" too), then users,
// contacts, service groups with group and direct messages, notifications, tasks (plain, channel
// and plan tasks), plans, customers, invitation handoffs, approvals with templates, teacher
// availability, meeting records and the four file lists, each list filled in proportion until the
// document reaches `targetBytes`.
// With `serviceGroups` above 0 the document holds exactly that many service groups instead.
std::string generateWorkspaceJson(std::size_t targetBytes, int serviceGroups = 0);

// What the meeting console reads: `plans` student plans (with grades), `groups` service groups
// and `records` meeting and recording records (every third a recording), newest first.
std::string generateMeetingWorkspaceJson(int records, int plans, int groups);

}  // namespace taliro::bench
