// The columns of a sign-in log row that spend discovery and the activity logs
// both read. Identity providers export them under different names (Okta's
// actor.alternateId, Entra's userPrincipalName), so each is a list of
// candidates, tried in order. Pure functions, safe from any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "common/rows.hpp"

namespace trelm {

inline std::string sign_in_app(const nlohmann::json& row) {
  return first_field(
      row, {"app", "application", "app_name", "target.displayname", "target.display_name", "service", "client_app"});
}

inline std::string sign_in_user(const nlohmann::json& row) {
  return first_field(
      row, {"user", "email", "user_email", "actor.alternateid", "actor.alternate_id", "userprincipalname", "user_id"});
}

inline std::string sign_in_time(const nlohmann::json& row) {
  return first_field(row, {"time", "published", "timestamp", "date", "createddatetime"});
}

}  // namespace trelm
